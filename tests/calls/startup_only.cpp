// A program that does nothing: its system calls are the start-up that every program of the
// build makes before its own (the dynamic loader's and the C library's), and exit_group.
int main() {
    return 0;
}
