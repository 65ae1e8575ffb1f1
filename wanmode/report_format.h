// How the report is written: text, or JSON, compact or indented; with each interface's
// state or without.
#pragma once

struct ReportFormat {
    bool json = false;
    bool pretty = false;
    bool state = false;
};
