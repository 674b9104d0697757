#pragma once
// Curve text files and chart images of one measurement series (test): their
// names, their contents and the one write path with its overwrite question.
// Nothing here touches a window; the questions come in as functions, so the
// main window passes the library's message boxes and the tests their answers.

#include <QChar>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>

namespace gx514 {

// The field separator of the curve files: the list separator, unless it
// equals the decimal separator (the file could not be read back then): ";"
// in that case, or "," when the decimal separator is ";" itself.
QChar CurveFieldSeparator(QChar listSeparator, QChar decimalSeparator);

// One line per point, x and y fixed with 3 decimals. Every point is written,
// also points outside the axes as the chart shows them: a zoomed chart must
// not cut the data in the file.
QStringList CurveLines(std::span<const double> x, std::span<const double> y, QChar decimalSeparator,
                       QChar fieldSeparator);

// "K" + two-digit number + " (" + title as identifier + ")".
QString CurveBaseName(int curve, const QString& title);
// The working characteristic's file name: its title as identifier.
QString WorkingCurveBaseName(const QString& title);
// Data folder + "/" + the test name as identifier.
QString TestFolderPath(const QString& dataPath, const QString& testName);

// The operator's answers and the messages of a saving command.
struct TSaveQuestions {
    std::function<bool(const QString&)> AskYesNo;
    std::function<void(const QString&)> ShowInfo;  // hides itself after a while
    std::function<void(const QString&)> ShowError;
};
// The library's message boxes (AskYesNo, ShowInfo, ShowError).
TSaveQuestions LibrarySaveQuestions();

enum class TSaveOutcome { Written, Declined, Failed };
enum class TImageKind { Jpeg, Bitmap };

QString ImageExtension(TImageKind kind);  // ".jpg" or ".bmp"

// folder + "/" + name + extension. An existing file is replaced only after
// the operator's Yes; a No names the file to rename. The file is written to
// a temporary file and renamed over the target, so a failed write (reported
// with ShowError, the system's reason in the program's language) leaves the
// old file as it was; what a save of it killed before its rename left beside
// it is removed.
TSaveOutcome SaveTextFile(const QStringList& lines, const QString& folder, const QString& name,
                          const QString& extension, const TSaveQuestions& questions);
TSaveOutcome SaveImageFile(const QImage& image, const QString& folder, const QString& name, TImageKind kind,
                           const TSaveQuestions& questions);

}  // namespace gx514
