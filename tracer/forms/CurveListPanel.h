#pragma once
// The box "Messreihe" of the operator panel: the data folder and the test
// name, the curve list, the curve number and title fields, the curve family
// switch, the buttons that delete a curve and start a new series, and the
// switch of the shot image.
//
// The list, the number field and the title field show one selection: the
// list's selection model. Its current row is the curve the number and the
// title field show; a row selected in it is the entry whose title the title
// field edits.

#include "tracer/core/KeyMap.h"
#include "tracer/forms/CurveCommands.h"

#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QItemSelectionModel;
class QLineEdit;
class QListView;
class QPushButton;
class QSpinBox;

namespace gx514 {

class TCurveFamily;
struct TMainSettings;
struct TFoGX514TestAccess;

class TCurveListPanel : public QWidget {
    Q_OBJECT
public:
    // The list shows `family`, which outlives the panel.
    explicit TCurveListPanel(TCurveFamily& family, QWidget* parent = nullptr);

    // Folder, test name and the curve family switch (without its signal) as
    // the settings hold them.
    void ApplySettings(const TMainSettings& s);
    void TakeInto(TMainSettings& s) const;
    // The number and title fields show curve `curve`; the list selects no entry.
    void ShowCurveUnselected(int curve);

    QString Folder() const;
    void SetFolder(const QString& folder);
    QString TestName() const;
    void SetTestName(const QString& name);
    // Folder and test name as one path.
    QString TestPath() const;
    // The number the number field shows.
    int CurveNumber() const;
    bool CurveFamilyOn() const;
    TCurveView View() const;
    // Which of the panel's fields the key map treats apart has the focus.
    TKeyFocus FocusOf(const QWidget* focus) const;

    // The store command took curve `curve`: it is shown and selected, and a new series can start.
    void CurveStored(int curve);
    // The family was emptied by the new-series command.
    void NewSeriesStarted();
    // The operator's double click on an entry: the colour of its curve, picked in a dialog.
    void PickColour(int curve);

signals:
    void TestPathChanged();
    void FolderButtonClicked();
    void CurveFamilyToggled(bool on);
    void ShotImageToggled(bool on);
    void NewSeriesClicked();

private:
    friend struct TFoGX514TestAccess;
    // Number and title field follow the selection's current row.
    void FollowSelection();
    // The operator's number: its entry selected, the delete button for it.
    void SelectCurve(int curve);
    void TitleEdited();
    void DeleteClicked();

    TCurveFamily& family_;
    QLineEdit *testpfad = nullptr, *editTestname = nullptr, *EditKennlinientitle = nullptr;
    QAction* testpfadButton = nullptr;  // the folder field's button
    QCheckBox *KLSchar = nullptr, *Schussbild = nullptr;
    QSpinBox* KennlinienNr = nullptr;
    QPushButton *Datenloeschen = nullptr, *NeueMessreihe = nullptr;
    QListView* ChartListBox1 = nullptr;
    QItemSelectionModel* selection_ = nullptr;  // the list's, owned by it
};

}  // namespace gx514
