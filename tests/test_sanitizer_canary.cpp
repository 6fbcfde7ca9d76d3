// Writes one byte past a heap block and reads it back. Built only with the
// sanitizers, where it must be stopped; without them it would run to the end
// and exit 0.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char**) {
    volatile int n = 15 + argc;  // 16, but not known to the compiler
    char* p = (char*)malloc(n);
    for (int i = 0; i <= n; ++i) p[i] = (char)i;
    printf("%d\n", p[n]);
    free(p);
    return 0;
}
