/* Runs each program and its baselines many times, alternating them, and prints per group the
 * medians of wall time and of peak resident memory of whole-process runs, and the program's
 * ratio to each baseline; for the peak also the mean and its ratio, as that figure comes in
 * steps of the pages that each fault maps, with a layout that changes from run to run.
 *
 *   runner [-r NAMES] RUNS WARMUP FLOOR @LABEL PROGRAM BASELINE [BASELINE]... [@LABEL ...]...
 *
 * -r NAMES names the rows of every group, the program's first, separated by commas (default
 * "program,bare,libc,base 3").
 * Each command is one argument: words separated by blanks, the leading NAME=VALUE words
 * forming the environment of the run (nothing else is inherited), the rest the path and the
 * arguments. Each run's standard output and error go to /dev/null. In every round each
 * group runs each of its commands once, starting with a different one from round to round;
 * WARMUP rounds go first and are not counted. Every run must end with the exit status of the
 * first run of its command, or the runner stops with status 1. The last lines of the output
 * give, for each baseline row, the worst ratios over all groups, as
 *   "worst ratio against NAME: time T, peak memory M".
 *
 * Wall time: CLOCK_MONOTONIC from before fork to after wait4, so it covers the fork, the
 * exec, the dynamic loader, the program and its exit. Peak memory: wait4's ru_maxrss, the
 * highest resident set of the child, which on Linux also counts the pages of the runner's
 * forked copy of itself that the child had before its exec. That share is kept small: the
 * runner is linked statically and keeps its samples in memory that a child does not
 * inherit. FLOOR, unless it is "-", is a program that exits at once without any library
 * (floor.c): it runs once in every round, and its figure, that share, is printed to show
 * that it lies well below the others.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { max_groups = 12, max_commands = 4, max_words = 16, max_runs = 100000, max_text = 1024 };

struct command {
    char text[max_text];
    char* env[max_words + 1];
    char* argv[max_words + 1];
    int status;            /* exit status of the first run, -1 before it */
    uint32_t* nanoseconds; /* RUNS samples each, in memory that no child inherits */
    uint32_t* kilobytes;
};

struct group {
    const char* label;
    int count; /* the program and its baselines */
    struct command commands[max_commands];
};

/* The rows of a group as the bench script uses them: the program, the baseline that makes
 * the same system calls and nothing else, and the one that also makes the same calls into
 * the C library. */
static const char* row_names[max_commands] = {"program", "bare", "libc", "base 3"};

static struct group groups[max_groups];
static int group_count;
static struct command floor_probe;
static int devnull;

_Noreturn static void die(const char* message) {
    fprintf(stderr, "runner: %s\n", message);
    exit(2);
}

static char row_name_text[max_text];

/* The rows' names from -r: comma-separated, at most one per command of a group. */
static void set_row_names(const char* text) {
    if (strlen(text) >= max_text) {
        die("row names too long");
    }
    strcpy(row_name_text, text);
    int k = 0;
    for (char* name = strtok(row_name_text, ","); name != NULL; name = strtok(NULL, ",")) {
        if (k == max_commands) {
            die("more row names than commands in a group");
        }
        row_names[k++] = name;
    }
}

/* Room for the samples of one command, left out of every child (MADV_DONTFORK), so that the
 * samples gathered do not raise the floor. */
static uint32_t* sample_space(int runs) {
    size_t size = (size_t)runs * sizeof(uint32_t);
    void* space = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (space == MAP_FAILED || madvise(space, size, MADV_DONTFORK) != 0) {
        die("cannot map room for the samples");
    }
    return space;
}

static void parse_command(struct command* command, const char* text, int runs) {
    if (strlen(text) >= max_text) {
        die("command too long");
    }
    strcpy(command->text, text);
    int envs = 0;
    int args = 0;
    for (char* word = strtok(command->text, " "); word != NULL; word = strtok(NULL, " ")) {
        if (envs + args >= max_words) {
            die("too many words in a command");
        }
        if (args == 0 && strchr(word, '=') != NULL) {
            command->env[envs++] = word;
        } else {
            command->argv[args++] = word;
        }
    }
    if (args == 0) {
        die("a command without a program");
    }
    command->env[envs] = NULL;
    command->argv[args] = NULL;
    command->status = -1;
    command->nanoseconds = sample_space(runs);
    command->kilobytes = sample_space(runs);
}

static int64_t now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* One run; stores its sample at `slot` unless slot is negative (warm-up). */
static void run(const char* label, struct command* command, int slot) {
    int64_t start = now();
    pid_t child = fork();
    if (child < 0) {
        die("fork failed");
    }
    if (child == 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
        execve(command->argv[0], command->argv, command->env);
        _exit(127);
    }
    int wait_status = 0;
    struct rusage usage;
    if (wait4(child, &wait_status, 0, &usage) != child) {
        die("wait4 failed");
    }
    int64_t elapsed = now() - start;
    int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    if (command->status < 0) {
        command->status = status;
    } else if (status != command->status) {
        fprintf(stderr, "runner: %s: %s ended with status %d, first with %d\n", label,
                command->argv[0], status, command->status);
        exit(1);
    }
    if (slot >= 0) {
        command->nanoseconds[slot] = elapsed > UINT32_MAX ? UINT32_MAX : (uint32_t)elapsed;
        command->kilobytes[slot] = (uint32_t)usage.ru_maxrss;
    }
}

static int by_value(const void* a, const void* b) {
    uint32_t x = *(const uint32_t*)a;
    uint32_t y = *(const uint32_t*)b;
    return (x > y) - (x < y);
}

/* The value at quantile q (0.5: the median) of samples sorted in ascending order. */
static double quantile(const uint32_t* sorted, int count, double q) {
    double position = q * (count - 1);
    int low = (int)position;
    int high = low + 1 < count ? low + 1 : low;
    return sorted[low] + (position - low) * (sorted[high] - sorted[low]);
}

struct summary {
    double time_p25, time, time_p75; /* microseconds */
    double memory, memory_mean;      /* kilobytes */
};

static struct summary summarize(struct command* command, int runs) {
    qsort(command->nanoseconds, (size_t)runs, sizeof(uint32_t), by_value);
    qsort(command->kilobytes, (size_t)runs, sizeof(uint32_t), by_value);
    struct summary s;
    s.time_p25 = quantile(command->nanoseconds, runs, 0.25) / 1000;
    s.time = quantile(command->nanoseconds, runs, 0.5) / 1000;
    s.time_p75 = quantile(command->nanoseconds, runs, 0.75) / 1000;
    s.memory = quantile(command->kilobytes, runs, 0.5);
    double sum = 0;
    for (int i = 0; i < runs; ++i) {
        sum += command->kilobytes[i];
    }
    s.memory_mean = sum / runs;
    return s;
}

static void parse_arguments(int argc, char** argv, int runs) {
    for (int i = 4; i < argc; ++i) {
        if (argv[i][0] == '@') {
            if (group_count == max_groups) {
                die("too many groups");
            }
            groups[group_count++].label = argv[i] + 1;
            continue;
        }
        if (group_count == 0) {
            die("a command before the first @LABEL");
        }
        struct group* group = &groups[group_count - 1];
        if (group->count == max_commands) {
            die("too many commands in a group");
        }
        parse_command(&group->commands[group->count++], argv[i], runs);
    }
    if (group_count == 0) {
        die("no group to run");
    }
    for (int g = 0; g < group_count; ++g) {
        if (groups[g].count < 2) {
            die("a group needs a program and at least one baseline");
        }
    }
}

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "-r") == 0) {
        set_row_names(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 7) {
        die("usage: runner [-r NAMES] RUNS WARMUP FLOOR @LABEL PROGRAM BASELINE [BASELINE]...");
    }
    int runs = atoi(argv[1]);
    int warmup = atoi(argv[2]);
    if (runs < 1 || runs > max_runs || warmup < 0) {
        die("RUNS must lie between 1 and 100000, WARMUP must not be negative");
    }
    int with_floor = strcmp(argv[3], "-") != 0;
    if (with_floor) {
        parse_command(&floor_probe, argv[3], runs);
    }
    parse_arguments(argc, argv, runs);
    devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull < 0) {
        die("cannot open /dev/null");
    }

    for (int round = -warmup; round < runs; ++round) {
        for (int g = 0; g < group_count; ++g) {
            struct group* group = &groups[g];
            int first = (round + warmup) % group->count;
            for (int k = 0; k < group->count; ++k) {
                run(group->label, &group->commands[(first + k) % group->count], round);
            }
        }
        if (with_floor) {
            run("floor", &floor_probe, round);
        }
    }

    printf("%-9s %-9s %10s %10s %10s %6s  %7s %7s %6s %7s\n", "scenario", "run", "time p25",
           "median", "p75", "ratio", "peak KB", "mean", "ratio", "mean r.");
    double worst_time[max_commands] = {0};
    double worst_memory[max_commands] = {0};
    int rows = 0;
    for (int g = 0; g < group_count; ++g) {
        struct group* group = &groups[g];
        struct summary program = summarize(&group->commands[0], runs);
        printf("%-9s %-9s %8.1fus %8.1fus %8.1fus %6s  %7.0f %7.0f\n", group->label, row_names[0],
               program.time_p25, program.time, program.time_p75, "", program.memory,
               program.memory_mean);
        for (int k = 1; k < group->count; ++k) {
            struct summary base = summarize(&group->commands[k], runs);
            double time_ratio = program.time / base.time;
            double memory_ratio = program.memory / base.memory;
            worst_time[k] = time_ratio > worst_time[k] ? time_ratio : worst_time[k];
            worst_memory[k] = memory_ratio > worst_memory[k] ? memory_ratio : worst_memory[k];
            rows = k + 1 > rows ? k + 1 : rows;
            printf("%-9s %-9s %8.1fus %8.1fus %8.1fus %6.3f  %7.0f %7.0f %6.3f %7.3f\n", "",
                   row_names[k], base.time_p25, base.time, base.time_p75, time_ratio, base.memory,
                   base.memory_mean, memory_ratio, program.memory_mean / base.memory_mean);
        }
    }
    if (with_floor) {
        struct summary floor = summarize(&floor_probe, runs);
        printf("floor: %.0f KB median, %u KB at most (the runner's share in every peak above)\n",
               floor.memory, floor_probe.kilobytes[runs - 1]);
    }
    printf("%d counted runs of each, after %d warm-up rounds\n", runs, warmup);
    for (int k = 1; k < rows; ++k) {
        printf("worst ratio against %s: time %.3f, peak memory %.3f\n", row_names[k], worst_time[k],
               worst_memory[k]);
    }
    return 0;
}
