#include "applib/tests/MsgTestFixture.h"

#include "applib/ZVLIB_FIL.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/forms/uFoMsg.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "platform/widgets/HtmlLabel.h"

#include "platform/tests/PseudoTerminal.h"

#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace zv;

namespace {

class EingabeTest : public zvtest::MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        driver_.setInterval(0);
        QObject::connect(&driver_, &QTimer::timeout, [this] { Drive(); });
        // A dialog the test failed to end must not hang the run.
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(10000);
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            ADD_FAILURE() << "dialog still open";
            if (auto* d = qobject_cast<TFoEingabe*>(QApplication::activeModalWidget()))
                d->done(TFoEingabe::mrCancel);
        });
        StartWith();
    }
    void TearDown() override
    {
        driver_.stop();
        watchdog_.stop();
        MsgFixture::TearDown();
    }

    // Runs `action` from inside the modal loop of the next input dialog, once
    // it is up and prepared.
    void WhenOpen(std::function<void(TFoEingabe&)> action)
    {
        action_ = std::move(action);
        driver_.start();
        watchdog_.start();
    }

    static void Key(TFoEingabe& d, int key)
    {
        QWidget* target = d.focusWidget() ? d.focusWidget() : &d;
        QTest::keyClick(target, Qt::Key(key));
    }

    // Processes events until `done` holds (data from a pseudo-terminal takes a moment).
    static bool Await(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(5000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        return true;
    }

    QStringList DlgLines() { return Logged(QStringLiteral("DLG")); }

private:
    void Drive()
    {
        auto* d = qobject_cast<TFoEingabe*>(QApplication::activeModalWidget());
        if (!d || !d->InputPrepared())
            return;
        driver_.stop();
        auto action = std::move(action_);
        action_ = nullptr;
        action(*d);
    }

    QTimer driver_;
    QTimer watchdog_;
    std::function<void(TFoEingabe&)> action_;
};

enum class Dialog { Input, Question, Notice };

// Runs one dialog with the action; answers its result (a notice answers true).
bool RunDialog(Dialog kind, QString& value, const QString& text = QStringLiteral("Text"))
{
    switch (kind) {
    case Dialog::Input: return InputString(text, value);
    case Dialog::Question: return AskYesNo(text);
    case Dialog::Notice: ShowNotice(text); return true;
    }
    return false;
}

struct KeyCase {
    const char* name;
    Dialog dialog;
    std::function<void(TFoEingabe&)> action;
    bool result;
    const char* value;
};

TEST_F(EingabeTest, EnterEscapeAndCloseBoxPerDialog)
{
    const auto enter = [](TFoEingabe& d) { Key(d, Qt::Key_Return); };
    const auto escape = [](TFoEingabe& d) { Key(d, Qt::Key_Escape); };
    const auto closeBox = [](TFoEingabe& d) { d.close(); };
    const KeyCase cases[] = {
        {"input: typed and Enter", Dialog::Input,
         [](TFoEingabe& d) {
             QTest::keyClicks(d.StrEdit, QStringLiteral("neu"));  // replaces the selected old value
             Key(d, Qt::Key_Enter);
         },
         true, "neu"},
        {"input: Enter keeps the text", Dialog::Input, enter, true, "alt"},
        {"input: Escape", Dialog::Input,
         [](TFoEingabe& d) {
             QTest::keyClicks(d.StrEdit, QStringLiteral("neu"));
             Key(d, Qt::Key_Escape);
         },
         false, "alt"},
        {"input: close box", Dialog::Input,
         [](TFoEingabe& d) {
             QTest::keyClicks(d.StrEdit, QStringLiteral("neu"));
             d.close();
         },
         false, "alt"},
        {"input: ESC button", Dialog::Input, [](TFoEingabe& d) { QTest::mouseClick(d.ESCBtn, Qt::LeftButton); }, false,
         "alt"},
        {"question: Enter", Dialog::Question, enter, true, "alt"},
        {"question: Escape", Dialog::Question, escape, false, "alt"},
        {"question: close box", Dialog::Question, closeBox, false, "alt"},
        {"question: Nein", Dialog::Question, [](TFoEingabe& d) { QTest::mouseClick(d.ESCBtn, Qt::LeftButton); }, false,
         "alt"},
        {"question: Enter on focused Nein", Dialog::Question,
         [](TFoEingabe& d) {
             d.ESCBtn->setFocus();
             Key(d, Qt::Key_Return);
         },
         false, "alt"},
        {"notice: Escape does nothing, Enter ends", Dialog::Notice,
         [](TFoEingabe& d) {
             Key(d, Qt::Key_Escape);
             EXPECT_TRUE(d.isVisible());
             Key(d, Qt::Key_Return);
         },
         true, "alt"},
        {"notice: Weiter", Dialog::Notice,
         [](TFoEingabe& d) {
             Key(d, Qt::Key_Escape);
             QTest::mouseClick(d.OKBtn, Qt::LeftButton);
         },
         true, "alt"},
        {"notice: close box", Dialog::Notice, closeBox, true, "alt"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString value = QStringLiteral("alt");
        bool ended = false;
        WhenOpen([&](TFoEingabe& d) {
            c.action(d);
            ended = !d.isVisible();
        });
        EXPECT_EQ(RunDialog(c.dialog, value), c.result);
        EXPECT_TRUE(ended);  // by the action itself, not by the watchdog
        EXPECT_EQ(value, QString::fromLatin1(c.value));
        EXPECT_EQ(ActiveInputDialog, nullptr);
    }
}

struct LookCase {
    Dialog dialog;
    const char* title;
    const char* ok;
    const char* esc;  // nullptr: hidden
    bool edit;
    const char* shown;  // the label's HTML text
};

TEST_F(EingabeTest, EachDialogHasItsCaptionsButtonsAndLogLine)
{
    const QString text = QStringLiteral("  erste\r\nzweite <b>\t");
    const LookCase cases[] = {
        {Dialog::Input, "Eingabe", "OK", "ESC", true, "erste<BR>zweite <b>"},
        {Dialog::Question, "Frage", "&Ja", "&Nein", false, "  erste<BR>zweite <b>\t"},
        {Dialog::Notice, "Hinweis", "&Weiter", nullptr, false, "  erste<BR>zweite <b>\t"},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.title);
        WhenOpen([&](TFoEingabe& d) {
            EXPECT_EQ(ActiveInputDialog, &d);
            EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.title));
            EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_EQ(d.OKBtn->text(), QString::fromLatin1(c.ok));
            EXPECT_TRUE(d.OKBtn->isDefault());
            EXPECT_FALSE(d.ESCBtn->isDefault());
            EXPECT_EQ(d.ESCBtn->isVisible(), c.esc != nullptr);
            if (c.esc) {
                EXPECT_EQ(d.ESCBtn->text(), QString::fromLatin1(c.esc));
            }
            EXPECT_EQ(d.StrEdit->isVisible(), c.edit);
            EXPECT_FALSE(d.ValEdit->isVisible());
            EXPECT_FALSE(d.Auswahlliste->isVisible());
            EXPECT_EQ(d.Label1->HTMLText(), QString::fromUtf8(c.shown));
            EXPECT_EQ(d.Label1->textFormat(), Qt::PlainText);
            if (c.edit) {
                EXPECT_EQ(d.focusWidget(), d.StrEdit);
                EXPECT_EQ(d.StrEdit->selectedText(), QStringLiteral("alt"));
            } else {
                EXPECT_EQ(d.focusWidget(), d.OKBtn);
            }
            d.close();
        });
        QString value = QStringLiteral("alt");
        RunDialog(c.dialog, value, text);
        // The prompt as passed (the log file shows CR LF as blanks and trims the line).
        EXPECT_EQ(DlgLines().value(-1 + DlgLines().size()),
                  QString(QString::fromLatin1(c.title) + QLatin1Char(' ') + text)
                      .replace(QStringLiteral("\r\n"), QStringLiteral("  "))
                      .trimmed());
    }
}

TEST_F(EingabeTest, PreparationRunsOnceNotOnEveryRepaint)
{
    QString value = QStringLiteral("alt");
    WhenOpen([&](TFoEingabe& d) {
        d.StrEdit->setSelection(0, 1);
        d.ScanBuffer = QStringLiteral("47");
        d.repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.StrEdit->selectedText(), QStringLiteral("a"));
        EXPECT_EQ(d.ScanBuffer, QStringLiteral("47"));
        d.FormPaint();  // a second call does nothing
        EXPECT_EQ(d.ScanBuffer, QStringLiteral("47"));
        d.close();
    });
    EXPECT_FALSE(InputString(QStringLiteral("Wert"), value));
}

struct PlaceCase {
    const char* name;
    int left, top;
    std::function<QPoint(const QRect& screen, const QRect& frame)> expected;
};

TEST_F(EingabeTest, PlacedWhereAskedCentredOrKeptOnScreen)
{
    const auto centred = [](const QRect& s, const QRect& f) {
        return QPoint(s.width() / 2 - f.width() / 2, s.height() / 2 - f.height() / 2);
    };
    const PlaceCase cases[] = {
        {"left 0, top 50", 0, 50, [](const QRect&, const QRect&) { return QPoint(0, 50); }},
        {"left 20, top 0", 20, 0, [](const QRect&, const QRect&) { return QPoint(20, 0); }},
        {"both -5: centred", -5, -5, centred},
        {"both 0: centred", 0, 0, centred},
        {"left -5, top 40: pushed right", -5, 40, [](const QRect&, const QRect&) { return QPoint(0, 40); }},
        {"beyond the screen", 5000, 5000,
         [](const QRect& s, const QRect& f) { return QPoint(s.width() - f.width(), s.height() - f.height()); }},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        WhenOpen([&](TFoEingabe& d) {
            EXPECT_EQ(d.pos(), c.expected(Screen(), d.frameGeometry()));
            d.close();
        });
        QString value;
        InputString(QStringLiteral("Wo?"), value, c.left, c.top);
    }
}

TEST_F(EingabeTest, LayoutFollowsThePromptAndKeepsButtonsClear)
{
    struct Case {
        const char* name;
        Dialog dialog;
        int lines;
    } const cases[] = {
        {"input, one line", Dialog::Input, 1},        {"input, six lines", Dialog::Input, 6},
        {"notice, one line", Dialog::Notice, 1},      {"notice, ten lines", Dialog::Notice, 10},
        {"question, two lines", Dialog::Question, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("Zeile %1").arg(i + 1);
        const QString prompt = lines.join(QStringLiteral("\r\n"));
        WhenOpen([&](TFoEingabe& d) {
            const QRect label = d.Label1->geometry();
            EXPECT_EQ(label.topLeft(), QPoint(11, 10));
            EXPECT_EQ(d.width(), 481);  // the two buttons' need: 213 + 119 + 119 + 30
            int contentBottom = label.y() + label.height();
            if (c.dialog == Dialog::Input) {
                const QRect edit = d.StrEdit->geometry();
                EXPECT_EQ(edit.y(), label.y() + label.height() + 16);
                EXPECT_EQ(d.height(), edit.y() + edit.height() + 100);
                EXPECT_EQ(edit.x() + edit.width(), d.width() - 12);  // anchored right
                contentBottom = edit.y() + edit.height();
            } else {
                EXPECT_EQ(d.height(), std::max(label.y() + label.height() + 60, 96));
            }
            const QRect ok = d.OKBtn->geometry();
            EXPECT_EQ(d.ESCBtn->y(), ok.y());
            EXPECT_EQ(ok.x(), 340);
            EXPECT_EQ(d.ESCBtn->x(), 213);
            EXPECT_GE(ok.y(), contentBottom + 10);
            EXPECT_LE(ok.y() + ok.height(), d.height() - 10);
            if (d.height() < 113 + 35 + 10) {
                EXPECT_EQ(ok.y() + ok.height(), d.height() - 10);
            } else if (contentBottom + 10 <= 113) {
                EXPECT_EQ(ok.y(), 113);
            }
            d.close();
        });
        QString value;
        RunDialog(c.dialog, value);
    }

    // A prompt wider than the edit widens the dialog.
    WhenOpen([](TFoEingabe& d) {
        EXPECT_GT(d.Label1->width(), 454);
        EXPECT_EQ(d.width(), d.Label1->width() + 22);
        d.close();
    });
    QString value;
    InputString(QString(80, QLatin1Char('W')), value);

    // So does a question or a notice: a file's path is read to its end.
    for (const Dialog dialog : {Dialog::Question, Dialog::Notice}) {
        WhenOpen([](TFoEingabe& d) {
            EXPECT_GT(d.Label1->width(), 472);
            EXPECT_EQ(d.width(), d.Label1->width() + 22);
            d.close();
        });
        RunDialog(dialog, value,
                  QStringLiteral("Datei /tmp/a/b/c/20261215/") + QString(30, QLatin1Char('K')) +
                      QString::fromUtf8(".txt<BR>existiert bereits, überschreiben ?"));
    }
}

struct ScanCase {
    const char* name;
    std::vector<QByteArray> pieces;
    bool confirmed;
    const char* value;
};

TEST_F(EingabeTest, BarCodeFillsTheInputAndConfirmsHalfASecondLater)
{
    const ScanCase cases[] = {
        {"whole", {"4711\r\n"}, true, "4711"},
        {"in three pieces", {"47", "11\r", "\n"}, true, "4711"},
        {"text after the CR LF is not part of the code", {"4711\r\nXY"}, true, "4711"},
        {"the first of two codes", {"12\r\n34\r\n"}, true, "12"},
        {"umlaut in Windows-1252", {"Gr\xFCn\r\n"}, true, "Grün"},
        {"no CR LF", {"4711"}, false, "alt"},
        {"LF alone", {"4711\n"}, false, "alt"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        ASSERT_TRUE(pty.Valid());
        std::int64_t lastPieceAt = -1;
        QString value = QStringLiteral("alt");
        WhenOpen([&](TFoEingabe& d) {
            ASSERT_TRUE(d.BCReader->Connected()) << d.BCReader->ErrorText().toStdString();
            EXPECT_EQ(d.BCReader->Port(), pty.SlaveName());
            EXPECT_EQ(d.BCReader->BaudRate(), 9600);
            QString sent;
            for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                const bool last = i + 1 == c.pieces.size();
                sent += platform::DecodeCp1252(c.pieces[i]);
                if (last)
                    lastPieceAt = NowMs();
                ASSERT_TRUE(pty.Write(c.pieces[i]));
                if (last && c.confirmed)
                    return;  // the dialog ends by itself
                ASSERT_TRUE(Await([&] { return d.ScanBuffer == sent; })) << d.ScanBuffer.toStdString();
            }
            // Without CR LF nothing happens, however long it waits.
            AdvanceMs(10000);
            QCoreApplication::processEvents();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.StrEdit->text(), QStringLiteral("alt"));
            Key(d, Qt::Key_Escape);
        });
        EXPECT_EQ(InputString(QStringLiteral("Code"), value, 0, 0, pty.SlaveName()), c.confirmed);
        EXPECT_EQ(value, QString::fromUtf8(c.value));
        if (c.confirmed) {
            EXPECT_GE(NowMs() - lastPieceAt, 500);
            EXPECT_LT(NowMs() - lastPieceAt, 520);
        }
    }
}

TEST_F(EingabeTest, AReaderThatCannotBeOpenedIsReportedOnceAndTheDialogGoesOn)
{
    const QString port = QStringLiteral("/nonexistent/ttyQ7");
    QString value = QStringLiteral("alt");
    WhenOpen([&](TFoEingabe& d) {
        EXPECT_FALSE(d.BCReader->Connected());
        ASSERT_TRUE(FoMsg);
        EXPECT_TRUE(FoMsg->isVisible());
        EXPECT_TRUE(FoMsg->MsgLabel->text().contains(port));
        EXPECT_EQ(FoMsg->ImageIndex(), 0);
        EXPECT_EQ(ActiveInputDialog, &d);
        QTest::keyClicks(d.StrEdit, QStringLiteral("0815"));
        Key(d, Qt::Key_Return);
    });
    EXPECT_TRUE(InputString(QStringLiteral("Code"), value, 0, 0, port));
    EXPECT_EQ(value, QStringLiteral("0815"));
    EXPECT_EQ(Logged(QStringLiteral("ErrInfo")).size(), 1);
}

TEST_F(EingabeTest, NoReaderWithoutAPortAndNoneAfterTheDialog)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Valid());
    QPointer<platform::TComPort> reader;
    WhenOpen([&](TFoEingabe& d) {
        EXPECT_TRUE(d.BCReader->Connected());
        reader = d.BCReader;
        d.close();
    });
    QString value;
    InputString(QStringLiteral("Code"), value, 0, 0, pty.SlaveName());
    EXPECT_TRUE(reader.isNull());  // the dialog is gone with its port
    // The port is free again: another dialog opens it.
    WhenOpen([&](TFoEingabe& d) {
        EXPECT_TRUE(d.BCReader->Connected());
        d.close();
    });
    InputString(QStringLiteral("Code"), value, 0, 0, pty.SlaveName());

    WhenOpen([&](TFoEingabe& d) {
        EXPECT_FALSE(d.BCReader->Connected());
        EXPECT_EQ(FoMsg, nullptr);  // and no error about it
        d.close();
    });
    InputString(QStringLiteral("Code"), value);
}

TEST_F(EingabeTest, DesignOfTheForm)
{
    TFoEingabe d;
    EXPECT_TRUE(d.FirstActivation);
    EXPECT_FALSE(d.SecondKeyboard);
    EXPECT_EQ(d.size(), QSize(472, 154));
    struct Named {
        const char* name;
        QRect geometry;
    } const components[] = {
        {"StrEdit", QRect(6, 51, 454, 26)},    {"Auswahlliste", QRect(5, 50, 456, 51)},
        {"Warnschild", QRect(15, 10, 48, 64)}, {"ESCBtn", QRect(213, 113, 119, 35)},
        {"OKBtn", QRect(340, 113, 119, 35)},
    };
    for (const Named& n : components) {
        auto* w = d.findChild<QWidget*>(QString::fromLatin1(n.name));
        ASSERT_NE(w, nullptr) << n.name;
        EXPECT_EQ(w->geometry(), n.geometry) << n.name;
    }
    EXPECT_EQ(d.findChild<QObject*>(QStringLiteral("BCReader")), d.BCReader);
    EXPECT_EQ(d.BCReader->Port(), QStringLiteral("COM1"));
    EXPECT_EQ(d.ESCBtn->text(), QStringLiteral("Abbruch"));
    EXPECT_EQ(d.ESCBtn->toolTip(), QStringLiteral("abbrechen"));
    EXPECT_EQ(d.OKBtn->toolTip(), QStringLiteral("Daten übernehmen"));
    EXPECT_FALSE(d.StrEdit->isVisibleTo(&d));
    EXPECT_FALSE(d.ValEdit->isVisibleTo(&d));
    EXPECT_FALSE(d.Auswahlliste->isVisibleTo(&d));
    EXPECT_EQ(d.ValEditDisplayFormat(), QStringLiteral(",0.000 mm;-,0.000 mm"));

    d.AuswahllisteDblClick();
    EXPECT_EQ(d.result(), TFoEingabe::mrOk);
}

TEST_F(EingabeTest, NumberFormatFollowsDecimalsAndUnit)
{
    struct Case {
        int decimals;
        const char* unit;
        const char* format;
    } const cases[] = {
        {0, "V", ",0 V;-,0 V"},
        {1, "A", ",0.0 A;-,0.0 A"},
        {3, "mm", ",0.000 mm;-,0.000 mm"},
        {6, "", ",0.000000 ;-,0.000000 "},
        {7, "mm", ""},
        {-1, "mm", ""},
    };
    for (const Case& c : cases) {
        TFoEingabe d;
        d.Decimals = c.decimals;
        d.UnitText = QString::fromLatin1(c.unit);
        d.MinValue = -2;
        d.MaxValue = 12;
        d.ValEdit->setValue(1);  // a change applies the format
        EXPECT_EQ(d.ValEditDisplayFormat(), QString::fromLatin1(c.format)) << c.decimals;
        EXPECT_EQ(d.ValEdit->minimum(), -2);
        EXPECT_EQ(d.ValEdit->maximum(), 12);
        if (c.decimals >= 0 && c.decimals <= 6) {
            EXPECT_EQ(d.ValEdit->decimals(), c.decimals);
        }
    }
}

TEST_F(EingabeTest, CaptionsAndDesignTextsComeFromTheLanguageFile)
{
    const auto key = [](const char* text) { return TextToKey(QString::fromUtf8(text)).toUtf8(); };
    StartInEnglish("[Global]\r\n" + key("Frage") + "=Question\r\n" + key("&Ja") + "=&Yes\r\n" + key("&Nein") +
                   "=&No\r\n" + key("Eingabe") + "=Input\r\n" + key("ESC") + "=Cancel\r\n[TFoEingabe]\r\n" +
                   "OKBtn.Hint=Take the data\r\n");
    const struct {
        Dialog dialog;
        const char* title;
        const char* ok;
        const char* esc;
    } cases[] = {
        {Dialog::Question, "Question", "&Yes", "&No"},
        {Dialog::Input, "Input", "OK", "Cancel"},
        {Dialog::Notice, "Hinweis", "&Weiter", nullptr},  // not in the file: German
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WhenOpen([&](TFoEingabe& d) {
            EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.title));
            EXPECT_EQ(d.OKBtn->text(), QString::fromLatin1(c.ok));
            if (c.esc) {
                EXPECT_EQ(d.ESCBtn->text(), QString::fromLatin1(c.esc));
            }
            EXPECT_EQ(d.OKBtn->toolTip(), QStringLiteral("Take the data"));
            EXPECT_EQ(d.ESCBtn->toolTip(), QStringLiteral("abbrechen"));
            d.close();
        });
        QString value;
        RunDialog(c.dialog, value);
    }
}

TEST_F(EingabeTest, FileHelperNoticesAreNoticeDialogs)
{
    const QString folder = dir.path() + QStringLiteral("/Ordner");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList seen;
    std::function<void(TFoEingabe&)> acknowledge = [&](TFoEingabe& d) {
        seen << d.Label1->HTMLText();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Hinweis"));
        EXPECT_FALSE(d.ESCBtn->isVisible());
        if (seen.size() < 3)
            WhenOpen(acknowledge);
        Key(d, Qt::Key_Return);
    };
    WhenOpen(acknowledge);
    EXPECT_FALSE(DeleteFileRobust(folder));  // a folder is never deleted, and the operator is told each time
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].startsWith(folder + QStringLiteral("<BR>konnte nicht gelöscht werden:(V1)")))
        << seen[0].toStdString();
    EXPECT_TRUE(seen[2].startsWith(folder + QStringLiteral("<BR>konnte nicht gelöscht werden(V3)")))
        << seen[2].toStdString();
    EXPECT_TRUE(QDir(folder).exists());
}

}  // namespace
