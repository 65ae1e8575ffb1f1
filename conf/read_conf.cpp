// read-conf: the settings of a card and of its PVCs from the boot settings files, as
// records that the boot hook reads line by line.
#include "read_conf.h"

#include <stdio.h>

#include "card.h"
#include "standard_options.h"

namespace {

constexpr char usage_line[] = "Usage: read-conf DIR CARD\n";

constexpr char help_text[] =
    "Usage: read-conf DIR CARD\n"
    "Reads DIR/CARD.conf and the files DIR/NAME.conf of the card's PVCs and prints, one a\n"
    "line: physical WORDS, protocol WORDS, and pvc NAME WORDS for each PVC by name.\n"
    "Prints nothing, and says why on standard error, when a file of the card's does not\n"
    "read plainly; the exit status is 1 then, 0 otherwise. A file that does not say\n"
    "plainly which card it is for gets a warning there and is left out, with a line\n"
    "left-out NAME.\n" WANTOOLS_HELP_OPTIONS;

} // namespace

int read_conf_main(int argc, char** argv) {
    buffer_standard_streams();
    if (argc >= 2) {
        const int status = answer_standard_option("read-conf", argv[1], help_text,
                                                  WANTOOLS_VERSION_TEXT("read-conf"));
        if (status >= 0) {
            return status;
        }
    }
    if (argc != 3) {
        fputs(usage_line, stderr);
        return 1;
    }
    const CardRead card = read_card_in(argv[1], argv[2]);
    for (const Message& message : card.messages) {
        fprintf(stderr, "%s\n", message.text.c_str());
    }
    if (!card.ok) {
        return 1;
    }
    fputs(card_records(card.settings).c_str(), stdout);
    return finish_output(stdout, stderr, "read-conf", 0);
}
