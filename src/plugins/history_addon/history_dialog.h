// The non-modal history and recovery window.
#pragma once

// Shows the window, building it once; keep_selections brings back the last page and selections.
void SUBSHOWAUTOBACKUPHISTORYDIALOG(bool keep_selections);
// True once when the window was hidden for a comparison; the flag is cleared.
bool FNHISTTAKEHIDDENFORDIFF();
// Destroys the window and frees its context (shut-down).
void SUBHISTFREEDIALOG();
