// Esc as the browse view and the index build hear it: a press seen in the key events, so that a
// tap between two passes counts as much as a key still held at the end of one.
#pragma once

// Takes every waiting key event; true when one of them is a press of Esc.
bool escapePressedSinceLastLook();

// Drops the waiting key events, so that presses from before (the filter panel's) do not count.
void forgetKeyEvents();
