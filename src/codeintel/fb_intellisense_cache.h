#pragma once
// Symbol cache slots, their file image and the merge of parsed headers; private to code intelligence.
#include <string>
#include <vector>

#include "codeintel/fb_intellisense.h"

// The slot operations proper: callers hold the lock on a live slot, or own a private one.
void SUBISCACHECLEARSLOT(TSYSCACHE& slot);
int64_t FNISPATHBUCKET(const std::string& key, int64_t buckets);
int64_t FNISCACHEFINDFILE(const TSYSCACHE& slot, const std::string& path);
int64_t FNISCACHETRACKFILE(TSYSCACHE& slot, const std::string& path, double time);
void SUBISCACHESETINCLUDES(TSYSCACHE& slot, int64_t index, const std::string* names, int64_t count);

// Whether a file record still describes the file whose time is mtime.
bool FNISCACHERECORDFRESH(const TSYSCACHEFILE& record, double mtime);

// Puts parsed headers into the slot in two steps, for walks that gather them: the file's record
// (replacing what an older version of it left there, symbols included) at once, the symbols of
// the gathered tables later, in one go; those tables are left empty. False, changing nothing,
// when the slot already holds this version of the file: another walk stored it first, and its
// symbols are on their way with that walk.
bool FNISCACHETRACKHEADER(const THISHELD&, TSYSCACHE& slot, const std::string& path, double mtime,
                          const TFBSYMBOLTABLE& parsed, bool changed);
void SUBISCACHEAPPENDHEADERS(const THISHELD&, TSYSCACHE& slot, std::vector<TFBSYMBOLTABLE>& parsed);
