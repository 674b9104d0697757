#pragma once
// Header panel with a vertical colour gradient drawn in a fixed number of
// bands and a caption centred on it. The caption is plain text: whatever the
// caller passes is shown as it stands, never read as markup.

#include <QColor>
#include <QWidget>

class QLabel;

namespace platform {

class TGradientHeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGradientHeaderPanel(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const;

    // Top colour, bottom colour.
    void SetGradient(const QColor& start, const QColor& end);
    QColor GradientStart() const { return start_; }
    QColor GradientEnd() const { return end_; }

    // Number of bands (at least 1; 15 when created).
    void SetGradientSteps(int steps);
    int GradientSteps() const { return steps_; }

    // Colour of band `index` (0 at the top): start and end at the two ends,
    // linear in between.
    QColor BandColor(int index) const;

    // The caption label, for its font and colour.
    QLabel* CaptionLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor start_{Qt::white};
    QColor end_{Qt::cyan};
    int steps_ = 15;
    QLabel* label_;  // child, owned by the widget tree
};

}  // namespace platform
