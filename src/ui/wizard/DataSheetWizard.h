#pragma once
// What the list window needs from the data-sheet wizard (frmDataSheetCfg). The wizard window
// implements this interface and installs a factory at start-up; without a factory the create,
// restore, link and edit commands open nothing.
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace ds {
class DataSheet;
}

namespace ds::ui {

class frmDataSheetsList;
class IUIView;

// Wizard kinds (CfgType): 1 blank, 2 sample, 4 restore from a file, 5 edit.
namespace CfgKind {
constexpr int Blank = 1;
constexpr int Sample = 2;
constexpr int Restore = 4;
constexpr int Edit = 5;
}  // namespace CfgKind

class IDataSheetWizard {
  public:
    virtual ~IDataSheetWizard() = default;

    // The wizard's own window. Deleting it deletes the wizard; a QDialog is shown modally
    // through execModal when the list asks for a modal wizard.
    virtual QWidget* Window() = 0;
    // The wizard's view, when it takes the list's view updates (texts, layout); else nullptr.
    virtual IUIView* View() { return nullptr; }

    virtual void setCfgType(int kind) = 0;
    virtual void setTmplFilePath(const QString& path) = 0;
    virtual void setSvrDataSheetPath(const QString& path) = 0;
    virtual void setCurDataSheet(std::shared_ptr<DataSheet> sheet) = 0;
    virtual std::shared_ptr<DataSheet> CurDataSheet() const = 0;
    virtual void setParentList(frmDataSheetsList* list) = 0;

    // False when the wizard cannot start; it has told the user why.
    virtual bool Init() = 0;
    virtual bool LoadRestoreDatSheet(std::shared_ptr<DataSheet> source, const QString& path) = 0;
    virtual bool LoadServerDataSheet(std::shared_ptr<DataSheet> serverSheet) = 0;

    // After it closed: the hide-this-data-sheet box (chkIsPrivate) and whether it finished OK.
    virtual bool IsPrivateChecked() const = 0;
    virtual bool IsCfgOk() const = 0;

    // The wizard calls this once as it closes (its QuitForm event), with its CfgType.
    std::function<void(int mode)> QuitForm;
};

using DataSheetWizardFactory = std::function<IDataSheetWizard*(QWidget* owner)>;

// frmDataSheetCfg installs its factory here (from OpenDataSheetsList); tests install fakes.
void setDataSheetWizardFactory(DataSheetWizardFactory factory);
const DataSheetWizardFactory& dataSheetWizardFactory();

}  // namespace ds::ui
