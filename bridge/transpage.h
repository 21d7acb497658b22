/*
 * transpage: runs the converter programs for the desktop program.
 *
 * Each Convert export checks that the converter program and the input file
 * exist (as a file or a folder), runs the converter as a child process and
 * waits, without a time limit, until it has ended. The output path is passed
 * on untested. The child inherits the caller's environment and current
 * folder; its standard input, output and error are /dev/null, and it gets no
 * other open descriptor of the caller.
 *
 * The child is started without a shell. Its arguments are exactly the pieces
 * the command line is made of (converter path, switches, paths), so a blank,
 * a double quote or any other character inside a path stays inside that one
 * argument. A relative input or output path that begins with '-' is passed
 * as "./" followed by the path, so that the converter cannot read it as a
 * switch; it names the same file.
 *
 * All strings are NUL-terminated 8-bit file names and belong to the caller.
 * A null string counts as a missing file: nothing is started and the result
 * is 0. The library keeps no state between calls apart from the per-thread
 * status that TranspageLastExitStatus reports and the per-thread password
 * of TranspageSetPassword; every export may be called from any thread, also
 * at the same time.
 *
 * The desktop program loads the library at run time and binds the exports
 * by name; the Fn typedefs below are the types to cast the symbols to.
 */
#ifndef TRANSPAGE_H
#define TRANSPAGE_H

#if defined(TRANSPAGE_BUILDING)
#define TRANSPAGE_API __attribute__((visibility("default")))
#else
#define TRANSPAGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Runs the RTF converter:
 *   <ConverterPath> input="<InputFile>" output="<OutputFile>" [--pswd-stdin]
 * (--pswd-stdin while a password is set, see TranspageSetPassword).
 * Returns 1 when the converter was started (and has ended, whatever its exit
 * status), 0 when nothing was started.
 */
TRANSPAGE_API int ConvertPdfToWord(const char* ConverterPath, const char* InputFile,
                                   const char* OutputFile);

/*
 * As ConvertPdfToWord, with the converter's choices in Options:
 *   TRANSPAGE_WORD_EDITABLE  text that is easy to change (paragraphs that
 *                            wrap by themselves, ruled tables as tables):
 *   <ConverterPath> input="<InputFile>" output="<OutputFile>" --editable [--pswd-stdin]
 * Other bits are ignored; Options 0 runs exactly what ConvertPdfToWord runs.
 */
#define TRANSPAGE_WORD_EDITABLE 1
TRANSPAGE_API int ConvertPdfToWordEx(const char* ConverterPath, const char* InputFile,
                                     const char* OutputFile, int Options);

/*
 * Runs pdftohtml. With FirstPage and LastPage both 0:
 *   <ConverterPath> -q -zoom 1.5 "<InputFile>" "<OutputBase>"
 * otherwise (both numbers written unchanged):
 *   <ConverterPath> -f <FirstPage> -l <LastPage> -zoom 1.5 "<InputFile>" "<OutputBase>"
 * Returns the converter's exit status (0..255) when it ended normally, minus
 * the signal number when a signal ended it, and 0 when nothing was started
 * (so 0 is also pdftohtml's success). Reserved is never read.
 */
TRANSPAGE_API int ConvertPdfToHtml(const char* ConverterPath, const char* InputFile,
                                   const char* OutputBase, int FirstPage, int LastPage,
                                   int Reserved);

/*
 * Runs pdftotext:
 *   <ConverterPath> -q [-f <FirstPage> -l <LastPage>] "<InputFile>" "<OutputFile>"
 * The range is written when either number is nonzero. Returns 1 when the
 * converter was started (and has ended), 0 when nothing was started.
 */
TRANSPAGE_API int ConvertPdfToText(const char* ConverterPath, const char* InputFile,
                                   const char* OutputFile, int FirstPage, int LastPage);

/*
 * Runs pdf2swf:
 *   <ConverterPath> [-s animate] [-s simpleviewer] [-t] -s framerate=0.5
 *     [-p <FirstPage>-<LastPage>] -q -z [--password-stdin] "<InputFile>"
 *     -o "<OutputFile>"
 * The viewer switches follow the bits 1, 2 and 4 of ViewerFlags (other bits
 * are ignored); --password-stdin stands there while a password is set (see
 * TranspageSetPassword); the range is written when either number is
 * nonzero. Returns 1 when the converter was started (and has ended), 0 when
 * nothing was started. Reserved is never read.
 */
TRANSPAGE_API int ConvertPdfToSwf(const char* ConverterPath, const char* InputFile,
                                  const char* OutputFile, int FirstPage, int LastPage,
                                  int Reserved, int ViewerFlags);

/*
 * Tells a failed conversion from a successful one, which the results above
 * do not. Returns the exit status (0..255) of the converter that the latest
 * Convert call on the calling thread ran, when it ended normally; -1 when
 * that call started nothing, when the converter was ended by a signal or its
 * status could not be read, and when the thread has made no call yet.
 * Each Convert call sets it, on the calling thread only. A converter that
 * ends with exit code -1 is seen here as 255.
 */
TRANSPAGE_API int TranspageLastExitStatus(void);

/*
 * Sets the document password for the following ConvertPdfToWord and
 * ConvertPdfToSwf calls on the calling thread, until it is set again; null
 * or "" clears it. The password never stands on a command line (any user
 * may read every process's command line): the converter gets one more
 * switch, shown in the command lines above, and its standard input then
 * holds the password and a line feed instead of being /dev/null. pdftotext and pdftohtml take passwords only on their command line,
 * so ConvertPdfToText and ConvertPdfToHtml never pass it on: an encrypted
 * document that needs one fails there as without a password.
 * Returns 1 when the password is kept; 0 when it holds a line feed or is
 * longer than 1024 bytes, and then the thread's password is cleared.
 */
TRANSPAGE_API int TranspageSetPassword(const char* Password);

/*
 * How the latest Convert call on the calling thread went, with the
 * converter's own meaning of its exit status applied:
 *   TRANSPAGE_CONVERTED                the output is complete and in place;
 *   TRANSPAGE_CONVERTED_WITH_WARNINGS  it is in place, but the converter left
 *                                      parts of pages out (wordmill and
 *                                      pdf2swf exit 3 for that);
 *   TRANSPAGE_FAILED                   the converter failed, or its output
 *                                      could not be put in place;
 *   TRANSPAGE_NOT_STARTED              nothing was started (also before the
 *                                      thread's first call, and while a stop
 *                                      is in force);
 *   TRANSPAGE_STOPPED                  a signal ended the converter.
 * Unless converted, nothing is left under the output's name: the text and
 * HTML converters write under temporary names that are put in place only
 * after their success (wordmill and pdf2swf do so themselves), and an older
 * output of the same name stays as it was. HTML pages are made in a
 * temporary folder beside the output base, with the base's last component as
 * a relative base, so that they name their pictures relative to themselves.
 */
#define TRANSPAGE_CONVERTED 0
#define TRANSPAGE_CONVERTED_WITH_WARNINGS 1
#define TRANSPAGE_FAILED 2
#define TRANSPAGE_NOT_STARTED 3
#define TRANSPAGE_STOPPED 4
TRANSPAGE_API int TranspageLastOutcome(void);

/*
 * Ends every converter the library is running, on any thread, by sending it
 * Signal (SIGTERM when Signal is not a valid signal number), and starts no
 * converter until TranspageStop(0) is called: the Convert calls return as
 * "nothing started". The calls that were running return once their
 * converters have ended, with their temporary outputs removed.
 */
TRANSPAGE_API void TranspageStop(int Signal);

typedef int (*ConvertPdfToWordFn)(const char*, const char*, const char*);
typedef int (*ConvertPdfToWordExFn)(const char*, const char*, const char*, int);
typedef int (*ConvertPdfToHtmlFn)(const char*, const char*, const char*, int, int, int);
typedef int (*ConvertPdfToTextFn)(const char*, const char*, const char*, int, int);
typedef int (*ConvertPdfToSwfFn)(const char*, const char*, const char*, int, int, int, int);
typedef int (*TranspageLastExitStatusFn)(void);
typedef int (*TranspageSetPasswordFn)(const char*);
typedef int (*TranspageLastOutcomeFn)(void);
typedef void (*TranspageStopFn)(int);

#ifdef __cplusplus
}
#endif

#endif /* TRANSPAGE_H */
