/*
 * Shows a prompt with only its line-break tags turned into new lines. SetHTMLText keeps the raw
 * text for HTMLText, sets the converted text and resizes the label, and a font change resizes it
 * again.
 */
#include "platform/widgets/HtmlLabel.h"

#include <QEvent>
#include <QRegularExpression>

namespace platform {

THTMLabel::THTMLabel(QWidget* parent) : QLabel(parent)
{
    // Plain text, so nothing in a prompt is ever rendered as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    adjustSize();
}

QString THTMLabel::ToDisplayText(const QString& html)
{
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    text.replace(lineBreak, QStringLiteral("\n"));
    return text;
}

void THTMLabel::SetHTMLText(const QString& html)
{
    html_ = html;
    setText(ToDisplayText(html));
    adjustSize();
}

void THTMLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        adjustSize();
}

}  // namespace platform
