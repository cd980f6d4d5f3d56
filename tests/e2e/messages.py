"""The texts the stub shows, by row, as the tests expect to see them.

Kept here, written out, rather than read from the stub's sources: a test
that took its expectation from the code under test could not catch a wrong
text.  Rows with %d and %s are formats; tests fill them with `%`.
"""

MESSAGES = (
    'Self-Extracting ZIP Archive',  # 0
    'Error',  # 1
    'Question',  # 2
    'Unable to open archive file: ',  # 3
    'Unable to get archive file size: ',  # 4
    'Maximal archive size reached.',  # 5
    'Unable to map archive file to memory: ',  # 6
    'Unable to create view of memory mapped archive file: ',  # 7
    'No EXE signature found.',  # 8
    'No PE executable signature found.',  # 9
    'Error in data format - incomplete file.',  # 10
    'No self-extractor signature found.',  # 11
    'Unable to get path to temporary files from system: ',  # 12
    'Unable to get temporary file name: ',  # 13
    'Unable to delete temporary file: ',  # 14
    'Unable to create temporary directory: ',  # 15
    'Unable to get file attributes: ',  # 16
    'Unable to get current working directory: ',  # 17
    'Error in compressed data.',  # 18
    'File name is too long.',  # 19
    'Error, low memory: ',  # 20
    'Unable to get disk free space: ',  # 21
    "It doesn't seem to be enough space on target drive.\nDo you want to continue ?\n\nRequired space: %s bytes.\nAvailable space: %s bytes.\n%s",  # 22
    'Unable to create new thread: ',  # 23
    'Unable to extract file. File is compressed by unsupported method.',  # 24
    "CRC doesn't match.",  # 25
    'Unable to access the file: ',  # 26
    'Unable to write the file: ',  # 27
    'Do you wish to terminate files extraction?',  # 28
    'Unable to create dialog window: ',  # 29
    'Unable to create or open file: ',  # 30
    'Unable to wait for process: ',  # 31
    '\nPress OK when you assume the temporary files can be safely deleted.',  # 32
    'Unable to wait for thread: ',  # 33
    'Unable to create new directory: ',  # 34
    'Unable to create new directory: This name has already been used for a file.',  # 35
    'Unable to create file: This name has already been used for a directory.',  # 36
    "Target directory doesn't exist, do you want create it?",  # 37
    'Do you want to overwrite the file with READONLY, SYSTEM or HIDDEN attribute?',  # 38
    'Stop',  # 39
    'No files were extracted.',  # 40
    'Number of skipped files:\t%d\n',  # 41
    'Extracting successfully completed.\n\nNumber of extracted files:\t%d\n%sTotal size of extracted files:\t%s B  ',  # 42
    'Select folder.',  # 43
    'Select the folder to extract files to.',  # 44
    'Confirm File Overwrite',  # 45
    '&Folder to store temporary files:',  # 46
    '&Folder to extract files to:',  # 47
    'Unable to execute command: filename is too long',  # 48
    'Unable to execute command: ',  # 49
    "\nNote: You can run selfextractor with the parameter '-s' and select the folder to extract files to by yourself.",  # 50
    'Specified drive or network share name is invalid.',  # 51
    '&About >>',  # 52
    '<< &About',  # 53
    'OK',  # 54
    'Cancel',  # 55
    'Yes',  # 56
    'No',  # 57
    'I Agree',  # 58
    'I Disagree',  # 59
    'Unable to extract file. File is encrypted.',  # 60
    'Command line parameters:\n\n-s\tSafe mode. Displays main selfextractor dialog and\n\tenables a change of the extract to folder.',  # 61
    'The file that the command names was not extracted by this run; it was there before:\n\n%s\n\n'
    'Do you want to run it?',  # 62
    'Unable to execute command: the file was not extracted by this run.',  # 63
    'Unable to extract here: the path leads through a link (a junction or symbolic link) that this '
    'extraction did not make.',  # 64
    '\n/s\tSafe mode; other switches may follow.\n'
    '/q\tNo window at all (also /quiet, /silent).\n'
    '/d\tExtract to a folder: /d PATH, /dir=PATH.\n'
    '/x\tExtract only (also /extract): no command,\n'
    '\tno temp folder.\n'
    '/o\tOverwrite; /o:all read-only files too.\n'
    '/n\tNever overwrite existing files.\n'
    '/log\tAppend a log of the run: /log PATH.\n'
    '/wait\tWait for the command, return its code.\n'
    '/?\tThis list (also /h, /help).\n\n'
    'Switches begin with / or -, in any case; a\n'
    'value follows =, : or a blank.\n\n'
    'Exit codes: 0 done, 1 failed, 2 cancelled,\n'
    '3 damaged archive, 4 cannot write or disk full,\n'
    '5 bad command line, 6 command not started;\n'
    'with /wait, the command\'s own exit code.',  # 65
    'Unable to write the log file: ',  # 66
    '%s bytes, %s, %s',  # 67
    'Extracting stopped before all files were extracted.',  # 68
    '\n\nExtracted to: ',  # 69
    '\n\nWhen you press OK, this runs:\n',  # 70
    "Unable to read the folder's name: ",  # 71
)

assert len(MESSAGES) == 72

# The usage box: row 61, then the switches of row 65.
USAGE = MESSAGES[61] + MESSAGES[65]

DEFAULT_TITLE = MESSAGES[0]
