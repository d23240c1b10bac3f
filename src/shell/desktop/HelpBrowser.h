#pragma once
// The help tab's browser: a text browser inside the panel it is given,
// showing the German help page of the topic the user is at. It is made when
// the help is first shown and freed when the panel is hidden; a missing
// help folder is looked for once. GUI thread only.

#include <QPointer>
#include <string>
#include <string_view>

class QTextBrowser;
class QUrl;
class QWidget;

namespace palvex {

class THelpBrowser {
  public:
    // panel: the main window's iePanel, which outlives this object.
    explicit THelpBrowser(QWidget& panel) : panel_(panel) {}

    // Shows a help page ("index", "menu-file", ...) once the browser exists
    // (creating it for "index"); silent otherwise.
    void ShowTopic(std::string_view topic);
    // Creates the browser on the contents page unless it exists.
    void ShowIndexOnce();
    // Frees the browser when the header/help panel is hidden.
    void Free();

  private:
    void FindHelpFolder();
    void FollowLink(const QUrl& url);
    bool Show(std::string_view topic);
    void Create(std::string_view topic);

    QWidget& panel_;
    QPointer<QTextBrowser> browser_;
    // "" not looked for yet, "?" missing, else the folder ending in "/".
    std::string folder_;
};

}  // namespace palvex
