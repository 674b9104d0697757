#pragma once
// The program's other windows (the axis dialog is uFoAxisSetup.h). They exist from start-up as the main window
// expects; their contents come with their own work.

#include <QDialog>
#include <QWidget>

namespace gx514 {

// Raw waveforms of the last shot.
class TFoOriginal : public QWidget {
public:
    explicit TFoOriginal(QWidget* parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("FoOriginal"));
    }
};

class TFoTrace : public QWidget {
public:
    explicit TFoTrace(QWidget* parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("FoTrace"));
    }
};

class TFoScopeSetup : public QDialog {
public:
    explicit TFoScopeSetup(QWidget* parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("FoScopeSetup")); }
};

}  // namespace gx514
