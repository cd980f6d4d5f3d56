// The message table.  Kept in one place so that every text the user can meet
// is reviewed together; rows are fixed by number because reports and tests
// refer to them by number.
#include "report/messages.h"

const char *const MessageTable[MESSAGE_COUNT] = {
    /*  0 */ "Self-Extracting ZIP Archive",
    /*  1 */ "Error",
    /*  2 */ "Question",
    /*  3 */ "Unable to open archive file: ",
    /*  4 */ "Unable to get archive file size: ",
    /*  5 */ "Maximal archive size reached.",
    /*  6 */ "Unable to map archive file to memory: ",
    /*  7 */ "Unable to create view of memory mapped archive file: ",
    /*  8 */ "No EXE signature found.",
    /*  9 */ "No PE executable signature found.",
    /* 10 */ "Error in data format - incomplete file.",
    /* 11 */ "No self-extractor signature found.",
    /* 12 */ "Unable to get path to temporary files from system: ",
    /* 13 */ "Unable to get temporary file name: ",
    /* 14 */ "Unable to delete temporary file: ",
    /* 15 */ "Unable to create temporary directory: ",
    /* 16 */ "Unable to get file attributes: ",
    /* 17 */ "Unable to get current working directory: ",
    /* 18 */ "Error in compressed data.",
    /* 19 */ "File name is too long.",
    /* 20 */ "Error, low memory: ",
    /* 21 */ "Unable to get disk free space: ",
    /* 22 */ "It doesn't seem to be enough space on target drive.\nDo you want to continue ?\n\n"
             "Required space: %s bytes.\nAvailable space: %s bytes.\n%s",
    /* 23 */ "Unable to create new thread: ",
    /* 24 */ "Unable to extract file. File is compressed by unsupported method.",
    /* 25 */ "CRC doesn't match.",
    /* 26 */ "Unable to access the file: ",
    /* 27 */ "Unable to write the file: ",
    /* 28 */ "Do you wish to terminate files extraction?",
    /* 29 */ "Unable to create dialog window: ",
    /* 30 */ "Unable to create or open file: ",
    /* 31 */ "Unable to wait for process: ",
    /* 32 */ "\nPress OK when you assume the temporary files can be safely deleted.",
    /* 33 */ "Unable to wait for thread: ",
    /* 34 */ "Unable to create new directory: ",
    /* 35 */ "Unable to create new directory: This name has already been used for a file.",
    /* 36 */ "Unable to create file: This name has already been used for a directory.",
    /* 37 */ "Target directory doesn't exist, do you want create it?",
    /* 38 */ "Do you want to overwrite the file with READONLY, SYSTEM or HIDDEN attribute?",
    /* 39 */ "Stop",
    /* 40 */ "No files were extracted.",
    /* 41 */ "Number of skipped files:\t%d\n",
    /* 42 */ "Extracting successfully completed.\n\nNumber of extracted files:\t%d\n%s"
             "Total size of extracted files:\t%s B  ",
    /* 43 */ "Select folder.",
    /* 44 */ "Select the folder to extract files to.",
    /* 45 */ "Confirm File Overwrite",
    /* 46 */ "&Folder to store temporary files:",
    /* 47 */ "&Folder to extract files to:",
    /* 48 */ "Unable to execute command: filename is too long",
    /* 49 */ "Unable to execute command: ",
    /* 50 */ "\nNote: You can run selfextractor with the parameter '-s' and select the folder to extract files to by yourself.",
    /* 51 */ "Specified drive or network share name is invalid.",
    /* 52 */ "&About >>",
    /* 53 */ "<< &About",
    /* 54 */ "OK",
    /* 55 */ "Cancel",
    /* 56 */ "Yes",
    /* 57 */ "No",
    /* 58 */ "I Agree",
    /* 59 */ "I Disagree",
    /* 60 */ "Unable to extract file. File is encrypted.",
    /* 61 */ "Command line parameters:\n\n-s\tSafe mode. Displays main selfextractor dialog and\n"
             "\tenables a change of the extract to folder.",
    // Rows added after the 62 that reports and tests have always known by
    // number; they keep their numbers too.
    /* 62 */ "The file that the command names was not extracted by this run; it was there before:\n\n%s\n\n"
             "Do you want to run it?",
    /* 63 */ "Unable to execute command: the file was not extracted by this run.",
    /* 64 */ "Unable to extract here: the path leads through a link (a junction or symbolic link) that this "
             "extraction did not make.",
    // Follows row 61 in the usage box: the switches beside -s, and what the
    // exit code tells.
    /* 65 */ "\n/s\tSafe mode; other switches may follow.\n"
             "/q\tNo window at all (also /quiet, /silent).\n"
             "/d\tExtract to a folder: /d PATH, /dir=PATH.\n"
             "/x\tExtract only (also /extract): no command,\n"
             "\tno temp folder.\n"
             "/o\tOverwrite; /o:all read-only files too.\n"
             "/n\tNever overwrite existing files.\n"
             "/log\tAppend a log of the run: /log PATH.\n"
             "/wait\tWait for the command, return its code.\n"
             "/?\tThis list (also /h, /help).\n\n"
             "Switches begin with / or -, in any case; a\n"
             "value follows =, : or a blank.\n\n"
             "Exit codes: 0 done, 1 failed, 2 cancelled,\n"
             "3 damaged archive, 4 cannot write or disk full,\n"
             "5 bad command line, 6 command not started;\n"
             "with /wait, the command's own exit code.",
    /* 66 */ "Unable to write the log file: ",
    // The size, date and time of a file in the overwrite question.
    /* 67 */ "%s bytes, %s, %s",
    // The summary: the first line of a run that did not go through (row
    // 42's counts follow it), the folder the files are in, and the command
    // that runs once the box is closed.
    /* 68 */ "Extracting stopped before all files were extracted.",
    /* 69 */ "\n\nExtracted to: ",
    /* 70 */ "\n\nWhen you press OK, this runs:\n",
    // A folder whose name the system's text of the reason follows (one that
    // the code page in use cannot hold).
    /* 71 */ "Unable to read the folder's name: "};

static_assert(sizeof MessageTable / sizeof MessageTable[0] == 72, "one text per message row");
