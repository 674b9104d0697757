/*
 * Checks that a few common file errno values get fixed German texts, and that an unlisted value
 * such as ENOMSG gets a text carrying its number.
 */
#include "platform/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SystemErrorText, TheCommonFileErrorsHaveAGermanTextAndTheRestTheirNumber)
{
    const struct {
        int err;
        const char* text;
    } cases[] = {
        {ENOENT, "Datei oder Ordner nicht gefunden"},
        {EACCES, "Zugriff verweigert"},
        {ENOSPC, "Kein Platz mehr auf dem Datenträger"},
        {EROFS, "Datenträger ist schreibgeschützt"},
        {EIO, "Ein-/Ausgabefehler"},
        {ENOMSG, "Systemfehler 42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SystemErrorText(c.err), QString::fromUtf8(c.text)) << c.err;
}

}  // namespace
