/*
 * Builds the help tab's text browser inside the given panel on demand and loads "<help
 * folder><topic>.html" pages into it. The folder is looked up once and cached; when it is missing,
 * Create and Show do nothing for the rest of the run. Links between pages resolve against the
 * current page, others go to the desktop. browser_ is a QPointer, so after Free it reads null and
 * the next contents request builds a new browser.
 */
#include "shell/desktop/HelpBrowser.h"

#include <QLayout>
#include <QTextBrowser>

#include "config/HelpTopics.h"
#include "config/PathOps.h"
#include "config/ProgramPaths.h"
#include "shell/QtText.h"
#include "shell/desktop/DesktopServices.h"

namespace palvex {

namespace {

constexpr std::string_view kFolderMissing = "?";

}  // namespace

void THelpBrowser::FindHelpFolder() {
    // A folder already found, or marked missing, is not searched again.
    if (!folder_.empty()) return;
    std::string folder = FindProgramFile(kHelpFolder, ProgramPaths());
    // The slash lets topics be appended directly: "help" becomes "help/", then "help/index.html".
    if (!folder.ends_with('/')) folder += '/';
    folder_ = FolderExists(folder) ? folder : std::string(kFolderMissing);
}

// Pages link to each other; anything else goes to the desktop's browser.
void THelpBrowser::FollowLink(const QUrl& url) {
    if (!browser_) return;
    if (url.isLocalFile() || url.isRelative()) {
        browser_->setSource(browser_->source().resolved(url));
        return;
    }
    Desktop().OpenUrl(url);
}

bool THelpBrowser::Show(std::string_view topic) {
    if (!browser_ || folder_ == kFolderMissing) return false;
    const std::string file = folder_ + std::string(topic) + ".html";
    if (!FileExists(file)) return false;
    const QUrl url = QUrl::fromLocalFile(Q(file));
    // The same page is not reloaded; false tells the caller nothing changed.
    if (browser_->source() == url) return false;
    browser_->setSource(url);
    // Each topic starts a fresh history.
    browser_->clearHistory();
    return true;
}

void THelpBrowser::Create(std::string_view topic) {
    FindHelpFolder();
    if (browser_ || folder_ == kFolderMissing) return;
    auto* browser = new QTextBrowser(&panel_);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    // The browser follows no link itself; every click goes through FollowLink, and the connection
    // ends with the browser.
    browser->setOpenLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                     [this](const QUrl& url) { FollowLink(url); });
    if (panel_.layout()) panel_.layout()->addWidget(browser);
    browser->show();
    browser_ = browser;
    Show(topic);
}

void THelpBrowser::ShowTopic(std::string_view topic) {
    // Only the contents page creates the browser; other topics show only while it exists.
    if (topic == kHelpIndex) Create(topic);
    Show(topic);
}

void THelpBrowser::ShowIndexOnce() {
    if (!browser_) Create(kHelpIndex);
}

void THelpBrowser::Free() {
    delete browser_.data();
}

}  // namespace palvex
