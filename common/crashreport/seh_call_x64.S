/* Frame-based guard for x64 Windows.

   QvSehCall registers QvSehHandler as the language handler of its own frame through
   the function's unwind information, exactly where a compiler would put an __except
   block. The system then offers the handler only the exceptions that no deeper frame
   handled. When the handler's filter accepts one, the handler unwinds the stack back to
   this frame and resumes at QvSehResume, which returns 1.

   int QvSehCall(GuardBody body (rcx), void* argument (rdx), GuardFrameData* data (r8)) */

        .text
        .p2align 4
        .globl  QvSehCall
        .def    QvSehCall; .scl 2; .type 32; .endef
        .seh_proc QvSehCall
QvSehCall:
        pushq   %rbp
        .seh_pushreg %rbp
        movq    %rsp, %rbp
        .seh_setframe %rbp, 0
        subq    $32, %rsp
        .seh_stackalloc 32
        .seh_endprologue
        .seh_handler QvSehHandler, @except
        /* The handler finds the frame data in our first home slot: [establisher + 16]. */
        movq    %r8, 16(%rbp)
        movq    %rcx, %rax
        movq    %rdx, %rcx
        callq   *%rax
        nop
        xorl    %eax, %eax
        jmp     .Lqv_leave
        .globl  QvSehResume
QvSehResume:
        movl    $1, %eax
.Lqv_leave:
        movq    %rbp, %rsp
        popq    %rbp
        retq
        .seh_endproc
