#pragma once
// What the settings editors and the webcam window share: the window font,
// placement in the middle of the screen, and a help button that opens its
// page and comes back after a short pause.

#include <functional>
#include <string>
#include <string_view>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace palvex {

class TEditGrid;
class TFolderChooser;

// Sets objectName, caption and the Verdana window font.
void SetUpEditorDialog(QDialog& dialog, const char* objectName, std::string_view caption);
// Moves the window to the middle of the screen it is on.
void CentreOnScreen(QWidget& window);
// A bold button (the editors' main action).
void MakeBold(QPushButton& button);
// Asks "Änderungen speichern?" for a window that changed: true when it may
// close (No, or Yes and save() succeeded), false for Cancel.
bool MayCloseChanged(const std::function<bool()>& save);
// Lets the user choose a folder below the root and puts it, relative to the
// root, into the first row of grid whose cell in column is empty; the row,
// or -1 when nothing was put.
int ChooseFolderIntoGrid(TEditGrid& grid, int column, TFolderChooser& chooser);
// The configuration file a failed save names.
std::string IniPathShown();
// Disables button, opens the help page of topic, and enables the button
// again after the pause the user needs to see that something happened.
void OpenHelpPage(QPushButton& button, std::string_view topic);
// The button row of a small dialog that shows something: "Online-Hilfe"
// (HelpBtn, opens topic's page) on the left, "Schließen" (CloseBtn, bold,
// the default, closes) on the right; more buttons go before Close.
struct TShowDialogButtons {
    QHBoxLayout* Row = nullptr;
    QPushButton* Help = nullptr;
    QPushButton* Close = nullptr;
};
TShowDialogButtons MakeShowDialogButtons(QDialog& dialog, std::string_view topic);

}  // namespace palvex
