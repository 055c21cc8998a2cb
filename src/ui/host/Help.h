#pragma once
// Context help: HTML pages shipped in the program folder's "Help" folder, one page per topic
// id ("<id>.html"), shown in the program's own help viewer.
#include <QString>

class QWidget;

namespace ds::ui {

// Topics of the shipped help pages.
constexpr int HelpTopicCreate = 100001;
constexpr int HelpTopicBackup = 100002;
// The client-link help opened from the client window and the link wizard.
constexpr int HelpTopicClientLink = 100004;
constexpr int HelpTopicList = 100005;
constexpr int HelpTopicOptions = 100006;
constexpr int HelpTopicClear = 100007;
constexpr int HelpTopicZip = 100008;
constexpr int HelpTopicBackupHistory = 100009;
constexpr int HelpTopicServer = 100010;
constexpr int HelpTopicMigration = 100011;

// The topic of a window of the program, by its object name; 0 for the index.
int HelpTopicOfWindow(const QString& windowName);

// F1 in any window of the program opens that window's topic.
void InstallHelpKey();

// P + "/Help".
QString HelpFolder();
// The page of a topic, or empty when the program folder has none.
QString HelpTopicPage(int topicId);
// Shows the topic in the help viewer (non-modal, one viewer per owner). Errors are ignored;
// an unknown topic shows the help folder's index page, or nothing.
void ShowHelpTopic(QWidget* owner, int topicId);

}  // namespace ds::ui
