#pragma once
// The upload-folder editor "Uploads": the folders below the root that take
// uploads, each with the groups of users that may upload there ("*" for
// everybody). A save checks the cells, hands the folders to the running
// server and writes the configuration file.

#include <QDialog>

#include "config/UploadTexts.h"

class QLabel;
class QPushButton;

namespace palvex {

class TEditGrid;
class TFolderChooser;

class TUploadsForm : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUploadsForm)

  public:
    // chooser: for "Ordner wählen und hinzufügen".
    TUploadsForm(QWidget* parent, TFolderChooser& chooser);

    bool Saved() const { return saved_; }

    QPushButton* HelpBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    TEditGrid* DirsGrid = nullptr;
    QPushButton* ChooseBtn = nullptr;
    QLabel* StatusLine = nullptr;

  public slots:
    // Escape and the window's close button ask about unsaved changes.
    void reject() override;

  private:
    void CreateControls();
    void LayoutControls();
    std::vector<TFolderRow> ReadRows() const;
    // Checks, applies and writes; true when the folders were valid and written.
    bool SaveBtnClick();
    bool MayClose();
    void ChooseBtnClick();

    TFolderChooser& chooser_;
    std::string snapshot_;  // UploadDir as opened or last saved
    bool saved_ = false;
};

// Upload folders; true when anything was saved.
bool ShowUploadsEditor(QWidget* parent, TFolderChooser& chooser);

}  // namespace palvex
