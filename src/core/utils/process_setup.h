// What the programs do first, before anything else opens a file or writes to the console.
#pragma once

// Standard input, output and error are opened on /dev/null when the caller left them closed
// (else the log file would take descriptor 1 and get every console line too); SIGPIPE is ignored,
// so a console that went away ("program | head") fails a write instead of ending the program;
// HOME is set from the password database when it is missing. Safe to call more than once.
void prepare_process();
