#pragma once
// The modal folder chooser: a lazily filled folder tree of one mounted
// volume, a path field, links to the documents and desktop folders and the
// creation of a new folder, optionally confined to one folder tree. One
// chooser window serves its owner for the whole run and keeps its place.

#include <QPointer>
#include <string>
#include <string_view>

class QWidget;

namespace palvex {

class TChooseLocalFolderForm;

class TFolderChooser {
  public:
    // owner: the chooser window's parent (nullptr: none).
    explicit TFolderChooser(QWidget* owner) : owner_(owner) {}
    ~TFolderChooser();
    TFolderChooser(const TFolderChooser&) = delete;
    TFolderChooser& operator=(const TFolderChooser&) = delete;

    // Lets the user pick a folder; the result ends with "/", or is "" when
    // the user cancelled or the path is no folder (inside the restriction).
    // caption "" gives "Ordner auswählen"; restriction "" means none.
    std::string Choose(std::string_view caption, std::string_view startFolder,
                       std::string_view restriction, bool allowNew);
    // Moves the chooser to an existing folder inside the restriction (or,
    // while the chooser was never shown, remembers it as its start); false
    // otherwise.
    bool Preset(std::string_view path);

  private:
    TChooseLocalFolderForm& Form();
    std::string StartFolder(const std::string& current, std::string_view startFolder) const;

    QWidget* owner_;
    QPointer<TChooseLocalFolderForm> form_;
    std::string restriction_;  // normalised; empty = none
    std::string preset_;       // start folder remembered before the form exists
};

}  // namespace palvex
