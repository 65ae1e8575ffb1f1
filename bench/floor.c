/* The floor probe: a program without the C library that exits at once. Its peak resident
 * set as the runner measures it is the runner's own floor, the part of every figure that
 * comes from the runner's forked copy of itself and not from the program run. */
#if defined(__x86_64__)
__asm__(".globl _start\n"
        "_start:\n"
        "    movl $60, %eax\n" /* exit */
        "    xorl %edi, %edi\n"
        "    syscall\n");
#elif defined(__aarch64__)
__asm__(".globl _start\n"
        "_start:\n"
        "    mov x8, #93\n" /* exit */
        "    mov x0, #0\n"
        "    svc #0\n");
#else
#error "the floor probe knows x86-64 and AArch64 only"
#endif
