// What a lookup shows when there is nothing to browse: after the error cue, a panel that names the
// file and the folder it was looked for in.
#include <string>
#include <vector>

#include "browse/index_preparation.h"
#include "browse/message_panel.h"
#include "console/console.h"
#include "wordlist/wordlist_files.h"

int64_t prepareLineIndexOrExplain() {
    const PreparedIndex prepared = prepareIndex();
    const std::string folder = console::currentDirectory();
    switch (prepared.state) {
    case IndexState::noWordList:
        showMessagePanel(
            "No word list to look up",
            {prepared.wordlistWasMissing
                 ? "The word list was not found; an empty file of its name is left in its place."
                 : "The word list cannot be used: " + prepared.reason,
             "Looked for: " + std::string(wordlistName), "In folder:  " + folder,
             "Press a key to go back."});
        break;
    case IndexState::noWholeRecord:
        showMessagePanel("The line index holds no entry",
                         {"The line index holds not one whole record of 47 bytes.",
                          "Looked for: " + std::string(lineIndexName), "In folder:  " + folder,
                          "Remove it, or replace the word list, to have it built again.",
                          "Press a key to go back."});
        break;
    default:
        break;
    }
    return prepared.entryCount;
}
