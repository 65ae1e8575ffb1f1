// How the report is written: text, or JSON, compact or indented.
#pragma once

struct ReportFormat {
    bool json = false;
    bool pretty = false;
};
