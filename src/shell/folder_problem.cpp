// The window that says why the viewer's folder cannot be used.
#include "shell/folder_problem.h"

#include "browse/panels/message_panel.h"
#include "console/console.h"
#include "shell/startup.h"

void explainFolderProblem(const std::string& folder, const std::string& problem) {
    startUp();
    showMessagePanel("The viewer's folder cannot be used",
                     {"The folder cannot be made or entered: " + problem + ".", "Folder: " + folder,
                      "Start the viewer with a folder that can be used: tarvolique DIR.",
                      "Press a key to end."});
}
