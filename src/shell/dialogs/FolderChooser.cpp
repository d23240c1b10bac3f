/*
 * Runs the local folder dialog, made on first use and kept for the run, and returns the chosen
 * folder with a trailing slash, or an empty string when cancelled, left blank or outside the
 * restriction. A folder preset before the form exists waits in preset_. StartFolder ranks the
 * candidates: the tree's last folder, then the preset, then an existing start folder, and falls
 * back to the restriction.
 */
#include "shell/dialogs/FolderChooser.h"

#include "config/PathOps.h"
#include "shell/QtText.h"
#include "shell/dialogs/FolderChooserForm.h"
#include "shell/logic/FolderRules.h"
#include "shell/logic/FolderTexts.h"

namespace palvex {

TFolderChooser::~TFolderChooser() {
    // The QPointer reads null if the owner has already deleted the form, and the delete then does
    // nothing.
    delete form_.data();
}

// The form, made on first use and kept for the run.
TChooseLocalFolderForm& TFolderChooser::Form() {
    if (!form_) form_ = new TChooseLocalFolderForm(owner_);
    return *form_;
}

std::string TFolderChooser::StartFolder(const std::string& current,
                                        std::string_view startFolder) const {
    std::string start = current;
    if (!preset_.empty()) start = preset_;
    if (!startFolder.empty() && FolderExists(startFolder)) start = startFolder;
    // An empty start, or one outside the restriction, becomes the restriction itself.
    if (start.empty() || !WithinRestriction(start, restriction_)) start = restriction_;
    return start;
}

bool TFolderChooser::Preset(std::string_view path) {
    if (path.empty() || !FolderExists(path) || !WithinRestriction(path, restriction_)) return false;
    // Before the form exists the path is only remembered; once it does, it is shown at once and
    // the stored preset is dropped.
    if (!form_) {
        preset_ = path;
        return true;
    }
    form_->ShowFolder(std::string(path));
    preset_.clear();
    return true;
}

std::string TFolderChooser::Choose(std::string_view caption, std::string_view startFolder,
                                   std::string_view restriction, bool allowNew) {
    // Read before Form() creates the form, so the first call starts with no current folder.
    const std::string current = form_ ? form_->TreeFolder() : "";
    TChooseLocalFolderForm& form = Form();
    // Set before StartFolder and Preset, which both check against it.
    restriction_ = NormaliseRestriction(restriction);
    form.Prepare(caption.empty() ? Q(FolderText(kFolderCaption)) : Q(caption), allowNew,
                 restriction_);
    const std::string start = StartFolder(current, startFolder);
    Preset(start);
    form.FocusTree();
    // Opening on the requested start folder itself leaves OK disabled until the choice changes.
    form.SetOkEnabled(start != startFolder);
    if (form.exec() != QDialog::Accepted) return {};
    const std::string chosen = U8(form.PathText().trimmed());
    if (chosen.empty()) return {};
    const std::string result = WithTrailingSlash(chosen);
    // The path text may have been typed, so the result is checked again for existence and
    // restriction.
    if (!FolderExists(result) || !WithinRestriction(result, restriction_)) return {};
    return result;
}

}  // namespace palvex
