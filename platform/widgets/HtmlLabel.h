#pragma once
// Label for the prompts of the input dialogs. Its text arrives in the
// mini-HTML form the dialogs use, but only the line-break tag is honoured:
// "<BR>" (any letter case, also "<br/>" and "<br />") starts a new line and
// every other character, tags and entities included, is shown as it stands.
// Prompts often carry operator input and file names, so nothing in them may
// turn into markup, links or images.
//
// The label sizes itself to its text in both directions whenever the text or
// the font changes.

#include <QLabel>

namespace platform {

class THTMLabel : public QLabel {
    Q_OBJECT
public:
    explicit THTMLabel(QWidget* parent = nullptr);

    void SetHTMLText(const QString& html);
    QString HTMLText() const { return html_; }

    // The text as shown: line-break tags turned into "\n".
    static QString ToDisplayText(const QString& html);

protected:
    void changeEvent(QEvent* event) override;

private:
    QString html_;
};

}  // namespace platform
