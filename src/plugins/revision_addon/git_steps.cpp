// Git plug-in: the git commands of one task, run on the worker thread. No GLib here, so the Windows
// build compiles it as it is.
#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_core.h"

namespace {

// Paths the plug-in passes are names, never patterns: staging "a*.bas" must not stage its look-alikes.
int64_t run(TGITASYNCTASK* t, const TGITCMD& cmd, std::string& out, bool convert = true) {
    // Works on a copy because git takes this option only ahead of the subcommand: with LITERAL
    // set, {"add", "--", "a*.bas"} becomes {"--literal-pathspecs", "add", "--", "a*.bas"}.
    std::vector<std::string> args = cmd.ARGS;
    if (cmd.LITERAL) args.insert(args.begin(), "--literal-pathspecs");
    return FNGITEXECSYNCRAW(t->GITPATH, t->WORKDIR, args, out, convert);
}

// Runs a command that goes to the transcript; its exit code decides the outcome.
int64_t run_logged(TGITASYNCTASK* t, const TGITCMD& cmd) {
    std::string out;
    int64_t code = run(t, cmd, out);
    SUBGITAPPENDTASKLOG(t, cmd.TEXT, out, code);
    // A second logged command in the same task overwrites this outcome, so the last one run
    // decides what the user is told.
    t->EXITCODE = code;
    t->SUCCESS = code == 0;
    return code;
}

// A command with a fallback: only the last one run reaches the transcript.
void run_with_fallback(TGITASYNCTASK* t, const TGITCMD& first, const TGITCMD& fallback) {
    std::string out;
    int64_t code = run(t, first, out);
    if (code == 0) {
        SUBGITAPPENDTASKLOG(t, first.TEXT, out, code);
        t->EXITCODE = 0;
        t->SUCCESS = true;
        return;
    }
    run_logged(t, fallback);
}

// Without --global these commands write to the repository's own configuration. A blank setting is
// skipped, which leaves git's existing value in force. The exit codes are ignored, so a failure
// here does not stop the task.
void configure_author(TGITASYNCTASK* t) {
    std::string out;
    std::string name = FNGITTRIM(t->USERNAME), email = FNGITTRIM(t->USEREMAIL);
    if (!name.empty()) run(t, FNGITCMD({"config", "user.name"}, {name}), out);
    if (!email.empty()) run(t, FNGITCMD({"config", "user.email"}, {email}), out);
}

// Never replaces a file or link already there.
void write_gitignore(const std::string& work_dir) {
    static const char kTemplate[] =
        "# FreeBASIC & Zunvar build artifacts\n*.exe\n*.o\n*.obj\n*.a\n*.dll\n*.so\n.zunvar_obj/\n"
        ".zunvar_backup/\nBin/\nObj/\n";
    // The - 1 leaves out the literal's terminating zero byte.
    FNGITCREATENEWFILE(FNPLGJOINPATH(work_dir, ".gitignore"), std::string(kTemplate, sizeof kTemplate - 1));
}

// An untracked entry: a folder goes through git clean, a file (or link) is removed here.
void discard_untracked(TGITASYNCTASK* t) {
    std::string full = FNPLGJOINPATH(t->WORKDIR, t->ARG1);
    if (FNGITISPLAINFOLDER(full)) {
        // By default git clean refuses to delete without -f, and it needs -d to remove untracked
        // folders.
        run_logged(t, FNGITCMD({"clean", "-fd", "--"}, {t->ARG1}));
        return;
    }
    std::string out;
    // Turns the yes/no result into the shape of an exit code, so that the transcript and the
    // failure line treat it like a git command.
    int64_t code = FNGITREMOVEENTRY(full, out) ? 0 : 1;
    if (!out.empty()) out += "\n";
    SUBGITAPPENDTASKLOG(t, "clean (delete untracked) " + FNPLGQUOTEARG(t->ARG1), out, code);
    t->EXITCODE = code;
    t->SUCCESS = code == 0;
}

void commit(TGITASYNCTASK* t, bool push) {
    configure_author(t);
    std::string out;
    // Stays -1 when there is no temp folder or the message file cannot be written. The task then
    // counts as failed and no push follows.
    int64_t code = -1;
    std::string file, ignored;
    // The message travels in a file, so its line breaks and quotes never pass through the command
    // line. The file is removed whether or not the commit worked.
    if (!t->TEMPDIR.empty() && FNGITWRITEUNIQUEFILE(FNPLGJOINPATH(t->TEMPDIR, "commit_msg_XXXXXX.txt"), t->ARG1, file)) {
        code = run(t, FNGITCMD({"commit", "-F", file}), out);
        FNGITREMOVEENTRY(file, ignored);
    }
    SUBGITAPPENDTASKLOG(t, "commit -m " + FNPLGQUOTEARG(t->ARG1), out, code);
    t->EXITCODE = code;
    t->SUCCESS = code == 0;
    // Pushes only a commit that was made. A failed push marks the whole task as failed although
    // the commit stays in the local repository.
    if (push && code == 0) run_logged(t, FNGITCMD({"push"}));
}

// Committed content of a revision:path, or empty when git has none.
void show_to_file(TGITASYNCTASK* t, const std::string& spec, const std::string& file) {
    std::string out;
    // On failure the output is dropped, so that git's error text cannot end up as file content.
    // The output conversion is switched off because this is a file's content, not transcript text.
    if (run(t, FNGITCMD({"show"}, {spec}), out, false) != 0) out.clear();
    FNGITWRITEBINARYFILE(file, out);
}

void diff_working(TGITASYNCTASK* t) {
    // Set regardless of what git show returns: a file that is not in HEAD yet is a normal case and
    // is compared with an empty left side.
    t->SUCCESS = true;
    t->DIFFLEFT = FNPLGJOINPATH(t->TEMPDIR, FNGITMAKESAFETEMPFILENAME("HEAD", t->ARG1));
    // The right side is the live file in the work folder, so edits made in the diff can reach it;
    // only the left side is a temp copy.
    t->DIFFRIGHT = FNPLGJOINPATH(t->WORKDIR, t->ARG1);
    show_to_file(t, "HEAD:" + FNPLGTONATIVEPATH(t->ARG1), t->DIFFLEFT);
}

void diff_commit_file(TGITASYNCTASK* t) {
    t->SUCCESS = true;
    // The short hash only labels the temp files: "3f2a9c1d04" gives "3f2a9c1_parent" and
    // "3f2a9c1", which keeps the two sides apart. The git commands below use the full ARG1.
    std::string s = t->ARG1.substr(0, 7), path = FNPLGTONATIVEPATH(t->ARG2);
    t->DIFFLEFT = FNPLGJOINPATH(t->TEMPDIR, FNGITMAKESAFETEMPFILENAME(s + "_parent", t->ARG2));
    t->DIFFRIGHT = FNPLGJOINPATH(t->TEMPDIR, FNGITMAKESAFETEMPFILENAME(s, t->ARG2));
    // ~1 is the first parent. A root commit has none, so git show fails and the left file is
    // written empty.
    show_to_file(t, t->ARG1 + "~1:" + path, t->DIFFLEFT);
    show_to_file(t, t->ARG1 + ":" + path, t->DIFFRIGHT);
}

}  // namespace

void SUBGITRUNTASKKIND(TGITASYNCTASK* t) {
    switch (t->KIND) {
    case GITTASK_INIT:
        // The .gitignore and the author wait for a successful init, since the configuration they
        // belong to exists only then.
        if (run_logged(t, FNGITCMD({"init"})) == 0) {
            if (t->FLAG) write_gitignore(t->WORKDIR);
            configure_author(t);
        }
        break;
    // Has no command of its own; the worker runs SUBGITREFRESHTASK afterwards.
    case GITTASK_REFRESH: t->SUCCESS = true; break;
    case GITTASK_CHECKOUT: run_logged(t, FNGITCMD({"checkout"}, {t->ARG1})); break;
    case GITTASK_NEWBRANCH: run_logged(t, FNGITCMD({"checkout", "-b"}, {t->ARG1})); break;
    case GITTASK_STAGE: run_logged(t, FNGITCMD({"add", "--"}, {t->ARG1})); break;
    case GITTASK_UNSTAGE:
        // Before the first commit HEAD names nothing and the reset fails. The fallback then takes
        // the path out of the index and leaves the file on disk.
        run_with_fallback(t, FNGITCMD({"reset", "HEAD", "--"}, {t->ARG1}), FNGITCMD({"rm", "--cached", "--"}, {t->ARG1}));
        break;
    case GITTASK_STAGEALL: run_logged(t, FNGITCMD({"add", "-A"})); break;
    case GITTASK_UNSTAGEALL:
        // The fallback names the folder ".", which git rm accepts only with -r.
        run_with_fallback(t, FNGITCMD({"reset", "HEAD"}), FNGITCMD({"rm", "-r", "--cached", "."}));
        break;
    case GITTASK_DISCARD:
        // FLAG marks an untracked entry. Git has no stored content to check out for it, so
        // discarding means deleting.
        if (t->FLAG)
            discard_untracked(t);
        else
            run_logged(t, FNGITCMD({"checkout", "--"}, {t->ARG1}));
        break;
    case GITTASK_COMMIT: commit(t, false); break;
    case GITTASK_COMMITPUSH: commit(t, true); break;
    case GITTASK_PULL: run_logged(t, FNGITCMD({"pull"})); break;
    case GITTASK_PUSH: run_logged(t, FNGITCMD({"push"})); break;
    case GITTASK_FETCH: run_logged(t, FNGITCMD({"fetch", "--all", "--prune"})); break;
    case GITTASK_COMMITFILES: {
        std::string out;
        // Uses run, not run_logged, so that looking up a commit's files leaves no line in the
        // transcript.
        t->EXITCODE = run(t, FNGITCOMMITFILESCMD(t->ARG1), out);
        t->SUCCESS = t->EXITCODE == 0;
        if (t->SUCCESS) SUBGITPARSECOMMITFILES(out, t);
        // A commit without file changes still replaces the previous commit's list.
        t->HASFILES = t->SUCCESS;
        break;
    }
    case GITTASK_DIFFWORKING: diff_working(t); break;
    case GITTASK_DIFFCOMMITFILE: diff_commit_file(t); break;
    case GITTASK_CONSOLE: {
        TGITCMD cmd;
        // Input that cannot be split runs nothing, but is still shown in the transcript with exit
        // code -1.
        if (FNGITSPLITCONSOLE(t->ARG1, cmd)) {
            run_logged(t, cmd);
        } else {
            SUBGITAPPENDTASKLOG(t, t->ARG1, "", -1);
            t->EXITCODE = -1;
            t->SUCCESS = false;
        }
        break;
    }
    default: break;
    }
}

bool FNGITTASKREFRESHES(const TGITASYNCTASK* t) {
    // A failed init leaves no new repository to read. Other failed commands do refresh, since a
    // pull that stops on a conflict has still changed files. The three kinds excluded below only
    // read.
    if (t->KIND == GITTASK_INIT) return t->SUCCESS;
    return t->KIND != GITTASK_COMMITFILES && t->KIND != GITTASK_DIFFWORKING && t->KIND != GITTASK_DIFFCOMMITFILE;
}

void SUBGITREFRESHTASK(TGITASYNCTASK* t) {
    std::string out;
    // Without a status nothing else is worth asking, so the task keeps its empty lists.
    if (run(t, FNGITCMD({"status", "--porcelain=v1", "-b"}), out) != 0) return;
    SUBGITPARSESTATUS(out, t);
    if (run(t, FNGITCMD({"branch", "--list"}), out) == 0) SUBGITPARSEBRANCHLIST(out, t);
    // git log fails in a repository without commits, so the parser gets the exit code along with
    // the output.
    int64_t code = run(t, FNGITLOGCMD(), out);
    SUBGITPARSELOG(out, code, t);
    if (t->COMMITS.empty()) return;
    // Keeps the selected commit if it is still listed, otherwise takes the first one. With a, b, c
    // listed, a selected b stays; a hash that is no longer in the list gives a.
    std::string hash = t->COMMITS[0].HASH;
    for (const TGITCOMMITITEM& c : t->COMMITS)
        if (c.HASH == t->SELHASH) hash = c.HASH;
    t->SELHASH = hash;
    if (run(t, FNGITCOMMITFILESCMD(hash), out) == 0) {
        SUBGITPARSECOMMITFILES(out, t);
        t->HASFILES = true;
    }
}
