#pragma once
// Texts the program names by a key rather than by their German wording. The
// language file gives the text under that key; where it names none, the
// German text shipped here is shown instead of the bare key.

#include <QString>

namespace gx514 {

// The text of `key` in the current language; the shipped German text when
// the language file has no text of its own for it (the translation engine
// enters a missing key with the key itself as its text), the key itself
// when the program ships none.
QString TranslateKeyed(const QString& key);

}  // namespace gx514
