// The '/' command of the home screen: ask for a text, browse the word list at it, come back.
#pragma once

// Runs one whole lookup and puts the home screen back as it was.
void runLookup();
