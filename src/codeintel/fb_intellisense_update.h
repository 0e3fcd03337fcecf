#pragma once
// Re-indexing of files written to disk, on a thread of its own; private to code intelligence.
// SUBINTELLISENSEUPDATESINGLEFILE queues the file; the thread takes the files in the order they
// came and puts each one's symbols into the project table.

// Starts the thread (from SUBINTELLISENSEINIT).
void SUBISUPDATESSTART();
// Drops the files still waiting and joins the thread once the file in hand is done. Bump
// G_IPROJSCANGENERATION first: the file in hand then stops its walk and publishes nothing.
void SUBISUPDATESSTOP();
bool FNISUPDATESJOINABLE();
// True while a file waits or is in hand.
bool FNISUPDATESBUSY();
