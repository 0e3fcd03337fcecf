// Debugger panels, toolbar, tree views, dialogs and the GDB command entry.
#pragma once
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>

// GDB command entry and its history of the last 32 distinct commands, oldest first.
extern std::array<std::string, 32> G_ADBGCMDHISTORY;
extern int32_t G_IDBGCMDHISTORYCOUNT;
extern int32_t G_IDBGCMDHISTORYNAVIDX;  // -1 while the history is not walked
extern std::string G_SDBGCMDDRAFTBEFORENAV;
void CBDBGONCMDENTRYACTIVATED(GtkEntry* entry, gpointer data);
gboolean CBDBGONCMDENTRYKEYPRESS(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean CBDBGONCMDENTRYFOCUSIN(GtkWidget* widget, GdkEventFocus* event, gpointer data);
gboolean CBDBGONCMDENTRYFOCUSOUT(GtkWidget* widget, GdkEventFocus* event, gpointer data);

// Drop-down button and the pages of the bottom notebook.
GtkWidget* FNDBGCREATECOMBOBUTTON(const char* label_text, GtkWidget** out_label, GtkWidget** out_menu);
void SUBDBGBUILDINSPECTOR();
// The seven bottom pages, the first at notebook position at.
void SUBDBGBUILDBOTTOMPAGES(int at);
// At start-up: the inspector's tree waits for its page to be shown, the pages for their first use.
void SUBDBGDEFERPAGES();
void SUBDBGENSUREINSPECTOR();
void SUBDBGUPDATEDISASMRIGHTPANEVISIBILITY();
void CBDBGONDISASMREGSTOGGLED(GtkToggleButton* check, gpointer data);
void CBDBGONDISASMSTACKTOGGLED(GtkToggleButton* check, gpointer data);
void CBDBGONDISASMMIXEDTOGGLED(GtkToggleButton* check, gpointer data);
void CBDBGONDISASMGOTRIGGERED(GtkWidget* widget, gpointer data);
void CBDBGONDISASMFOLLOWPCCLICKED(GtkWidget* widget, gpointer data);

// Tree views: models, placeholders, expansion, editing, activation, menus and copying.
enum EVARCOL { VARCOL_NAME, VARCOL_VALUE, VARCOL_TYPE, VARCOL_MINAME, VARCOL_CHILDRENREQUESTED, VARCOL_FOREGROUND };
void SUBDBGSETUPINSPECTTREEVIEW(GtkWidget* view);
void SUBDBGSETUPWATCHESTREEVIEW(GtkWidget* view);
void SUBDBGSETUPREGISTERSTREEVIEW(GtkWidget* view);
void SUBDBGSETUPDISASMREGISTERSTREEVIEW(GtkWidget* view);
void SUBDBGSETUPTHREADSTREEVIEW(GtkWidget* view);
void SUBDBGSETUPCALLSTACKTREEVIEW(GtkWidget* view);
void SUBDBGSETUPDISASSEMBLYTREEVIEW(GtkWidget* view);
void SUBDBGSETUPHWSTACKTREEVIEW(GtkWidget* view);
void SUBDBGATTACHGENERICTREECOPYHANDLERS(GtkWidget* view, int columns);
std::string FNDBGFORMATMODELITERCOLS(GtkTreeModel* model, GtkTreeIter* it, int columns, int depth);
void SUBDBGCOLLECTTREEBRANCHTEXT(GtkWidget* view, GtkTreeModel* model, GtkTreeIter* first, int columns, int depth,
                                 std::string& text);
void SUBDBGCOPYSELECTEDROWFROMTREE(GtkWidget* view, int columns);
void SUBDBGCOPYALLROWSFROMTREE(GtkWidget* view, int columns);
void SUBDBGCOPYTEXTTOCLIPBOARD(const std::string& text);
void CBDBGONCTXVARCOPYVALUE(GtkMenuItem* item, gpointer view);
void CBDBGONCTXVARCOPYROW(GtkMenuItem* item, gpointer view);
void CBDBGONCTXVARCOPYALL(GtkMenuItem* item, gpointer view);
void CBDBGONCTXGENERICTREECOPYROW(GtkMenuItem* item, gpointer view);
void CBDBGONCTXGENERICTREECOPYALL(GtkMenuItem* item, gpointer view);
void CBDBGONCTXTHREADFREEZE(GtkMenuItem* item, gpointer data);
void CBDBGONINSPECTROWEXPANDED(GtkTreeView* view, GtkTreeIter* it, GtkTreePath* path, gpointer data);
void CBDBGONWATCHROWEXPANDED(GtkTreeView* view, GtkTreeIter* it, GtkTreePath* path, gpointer data);
void CBDBGONVARVALUEEDITED(GtkCellRendererText* cell, gchar* path, gchar* text, gpointer store);
void CBDBGONSTACKROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* col, gpointer data);
void CBDBGONTHREADROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* col, gpointer data);
void CBDBGONHWSTACKROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* col, gpointer data);
void CBDBGONTHREADSREFRESHCLICKED(GtkWidget* widget, gpointer data);
gboolean CBDBGONVARTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer data);
gboolean CBDBGONTHREADSTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer data);
gboolean CBDBGONGENERICTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer data);
gboolean CBDBGONVARTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer data);
gboolean CBDBGONGENERICTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer data);
gboolean CBDBGONWATCHTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer data);

// Row and menu helpers of the tree views for the other list modules.
// The row under the pointer becomes the only selected one; false when there is none.
bool FNDBGSELECTTREEROWATPOINTER(GtkWidget* view, GdkEventButton* ev, GtkTreeIter* it);
GtkWidget* FNDBGAPPENDMENUITEM(GtkWidget* menu, const std::string& label, GCallback cb, gpointer data);

// Entry points of the pages' own subsystems (breakpoints list, watches, memory, threads, locals).
void SUBDBGSETUPBREAKPOINTSTREEVIEW(GtkWidget* view);
void CBDBGONADDWATCHPOINTCLICKED(GtkWidget* widget, gpointer data);
// The Breakpoints list and its dialogs.
void CBDBGONBPENABLEDTOGGLED(GtkCellRendererToggle* cell, gchar* path, gpointer data);
void CBDBGONBPROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* col, gpointer data);
gboolean CBDBGONBPTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer data);
gboolean CBDBGONBPTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer data);
void CBDBGONCTXBPEDIT(GtkMenuItem* item, gpointer data);
void CBDBGONCTXBPTOGGLEEN(GtkMenuItem* item, gpointer data);
void CBDBGONCTXBPDELETE(GtkMenuItem* item, gpointer data);
// The Edit Breakpoint dialog for a GDB breakpoint number; nothing for a number not in the table.
void SUBDBGSHOWEDITBREAKPOINTDIALOG(int number);
void CBDBGONWATCHADDTRIGGERED(GtkWidget* widget, gpointer data);
void SUBDBGREMOVEWATCHBYMINAME(const std::string& name);
void CBDBGONMEMGOTRIGGERED(GtkWidget* widget, gpointer data);
void CBDBGONMEMNAVCLICKED(GtkWidget* widget, gpointer direction);
void CBDBGONMEMSIZEPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index);
void CBDBGONMEMENCODINGPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index);
void CBDBGONMEMBUFFERMARKSET(GtkTextBuffer* buffer, GtkTextIter* where, GtkTextMark* mark, gpointer data);
gboolean CBDBGONMEMVIEWKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer data);
gboolean CBDBGONMEMVIEWBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer data);
void CBDBGONCTXVIEWINMEMORY(GtkMenuItem* item, gpointer data);
void CBDBGONCTXVIEWPTRADDRINMEMORY(GtkMenuItem* item, gpointer data);
void CBDBGONCTXADDWATCHPOINT(GtkMenuItem* item, gpointer mode);
void SUBDBGOPENMEMORYATEXPR(const std::string& expr, bool raw);
void SUBDBGREQUESTHWSTACKREFRESH();
void CBDBGONSCHEDLOCKPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index);
void SUBDBGSWITCHTOGDBTHREAD(int gdb_thread_id);
void CBDBGONCTXTHREADSWITCH(GtkMenuItem* item, gpointer data);
void CBDBGONCTXTHREADBREAKHERE(GtkMenuItem* item, gpointer data);
bool FNDBGISVARTYPEEDITABLE(const std::string& type, bool has_children);
void SUBDBGREQUESTASSIGNVAR(const std::string& var_object, const std::string& value);
std::string FNDBGEXTRACTGDBEXPRFROMMINAME(const std::string& var_object);
