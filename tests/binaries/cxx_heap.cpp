// A program that uses the C++ operators new and delete, for the import check to reject.
// The pointer is kept where the compiler must store it, so the pair is not optimised away.
int* volatile kept;

int main(int argc, char**) {
    kept = new int(argc);
    int status = *kept;
    delete kept;
    return status;
}
