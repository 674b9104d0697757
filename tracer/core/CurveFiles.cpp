/*
 * Builds the names and contents of a series' curve text files and chart images, and writes them
 * through one path. MayWrite asks before an existing file is replaced. WriteOrReport writes the
 * bytes with platform::WriteFileAtomic and turns its exceptions into a ShowError message.
 * SaveTextFile and SaveImageFile differ only in how the bytes are made, and each answers Written,
 * Declined or Failed. Every question and message goes through the TSaveQuestions functions passed
 * in, which LibrarySaveQuestions fills from the library's message boxes.
 */
#include "tracer/core/CurveFiles.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "platform/SystemErrorText.h"
#include "platform/TextFile.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace gx514 {

namespace {

constexpr int kFileDecimals = 3;
// Handed to QImage::save for JPEG only; BMP gets -1, the default.
constexpr int kImageJpegQuality = 90;

QString FilePath(const QString& folder, const QString& name, const QString& extension)
{
    return folder + u'/' + name + extension;
}

// True when the file may be written: it does not exist, or the operator
// agreed to replace it.
bool MayWrite(const QString& path, const QString& name, const TSaveQuestions& questions)
{
    const QFileInfo there(path);
    // A missing path is written without a question.
    if (!there.exists())
        return true;
    // Named as what it is: a folder in the file's place is no file.
    const QString what = there.isDir() ? QStringLiteral("Ordner") : QStringLiteral("Datei");
    if (questions.AskYesNo(zv::Translate(what) + u' ' + path +
                           zv::Translate(QStringLiteral("<BR>existiert bereits, überschreiben ?"))))
        return true;
    // On No nothing is written, and the caller gets Declined.
    questions.ShowInfo(name + u' ' + zv::Translate(QStringLiteral("bitte umbenennen!")));
    return false;
}

void ReportWriteFailure(const QString& path, const QString& reason, const TSaveQuestions& questions)
{
    // The reason follows after ": " only when one is known; otherwise the message ends at the
    // failure.
    questions.ShowError(zv::Translate(QStringLiteral("Datei")) + u' ' + path + u' ' +
                        zv::Translate(QStringLiteral("konnte nicht geschrieben werden")) +
                        (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

// Written beside the target and renamed over it, so a failure leaves the old
// file as it was. The system's reason is told in the program's language.
TSaveOutcome WriteOrReport(const QString& path, const QByteArray& bytes, const TSaveQuestions& questions)
{
    try {
        platform::WriteFileAtomic(path, bytes);
        return TSaveOutcome::Written;
    } catch (const platform::TFileWriteError& e) {
        // A system error code of 0 yields no reason text, so only the path and the failure are
        // shown.
        ReportWriteFailure(path,
                           e.SystemError() != 0 ? zv::Translate(platform::SystemErrorText(e.SystemError())) : QString(),
                           questions);
    } catch (const std::exception& e) {
        // Any other std::exception reports its what() text; exceptions of other types are not
        // caught here.
        ReportWriteFailure(path, QString::fromUtf8(e.what()), questions);
    }
    return TSaveOutcome::Failed;
}

}  // namespace

QChar CurveFieldSeparator(QChar listSeparator, QChar decimalSeparator)
{
    // Examples: list ';' with decimal ',' keeps ';'; both ',' gives ';'; both ';' gives ','.
    if (listSeparator != decimalSeparator)
        return listSeparator;
    return decimalSeparator == u';' ? QChar(u',') : QChar(u';');
}

QStringList CurveLines(std::span<const double> x, std::span<const double> y, QChar decimalSeparator,
                       QChar fieldSeparator)
{
    // Values left over in the longer span are dropped: 5 x and 4 y values give 4 lines.
    const std::size_t count = std::min(x.size(), y.size());
    QStringList lines;
    lines.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        lines.append(zv::FloatToStrDecChar(x[i], kFileDecimals, decimalSeparator) + fieldSeparator +
                     zv::FloatToStrDecChar(y[i], kFileDecimals, decimalSeparator));
    return lines;
}

QString CurveBaseName(int curve, const QString& title)
{
    // Curve 3 becomes "K03 (" + the title's identifier form + ")".
    return u'K' + zv::IntToZeroPadded(curve, 2) + QStringLiteral(" (") + zv::TextToIdent(title) + u')';
}

QString WorkingCurveBaseName(const QString& title)
{
    return zv::TextToIdent(title);
}

QString TestFolderPath(const QString& dataPath, const QString& testName)
{
    return dataPath + u'/' + zv::TextToIdent(testName);
}

TSaveQuestions LibrarySaveQuestions()
{
    return {[](const QString& q) { return zv::AskYesNo(q); }, [](const QString& t) { zv::ShowInfo(t); },
            [](const QString& t) { zv::ShowError(t); }};
}

QString ImageExtension(TImageKind kind)
{
    return kind == TImageKind::Jpeg ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
}

TSaveOutcome SaveTextFile(const QStringList& lines, const QString& folder, const QString& name,
                          const QString& extension, const TSaveQuestions& questions)
{
    const QString path = FilePath(folder, name, extension);
    // The question comes before any bytes are made, so a No leaves the existing file untouched.
    if (!MayWrite(path, name, questions))
        return TSaveOutcome::Declined;
    return WriteOrReport(path, platform::EncodeTextLines(lines), questions);
}

TSaveOutcome SaveImageFile(const QImage& image, const QString& folder, const QString& name, TImageKind kind,
                           const TSaveQuestions& questions)
{
    const QString path = FilePath(folder, name, ImageExtension(kind));
    if (!MayWrite(path, name, questions))
        return TSaveOutcome::Declined;
    // Encoded in memory first: an image writer that fails on its device
    // reports no reason, while the file's own write keeps the system's.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, kind == TImageKind::Jpeg ? "JPG" : "BMP",
                    kind == TImageKind::Jpeg ? kImageJpegQuality : -1)) {
        // A failed encoding, for example of a null image, is reported like a failed write, and no
        // file is touched.
        ReportWriteFailure(path, zv::Translate(QStringLiteral("Bild konnte nicht erzeugt werden")), questions);
        return TSaveOutcome::Failed;
    }
    return WriteOrReport(path, encoded, questions);
}

}  // namespace gx514
