#include "tracer/core/KeyedTexts.h"

#include "applib/ZVLib_Translator.h"

namespace gx514 {

namespace {

struct TKeyedText {
    const char16_t* Key;
    const char16_t* German;
};

constexpr TKeyedText kKeyedTexts[] = {
    // A transfer series at a load current where no gate voltage brought the
    // collector voltage down to the target.
    {u"Abbruch_Meldung1", u"! Messreihe abgebrochen !<BR>Zielspannung mit keiner Gatespannung erreicht"},
};

}  // namespace

QString TranslateKeyed(const QString& key)
{
    const QString text = zv::Translate(key);
    if (text != key)
        return text;
    for (const TKeyedText& t : kKeyedTexts)
        if (key == QStringView(t.Key))
            return QString::fromUtf16(t.German);
    return key;
}

}  // namespace gx514
