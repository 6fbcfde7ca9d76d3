// Integer arithmetic as the plug-in's 32-bit machine forms it: sums and
// products wrap instead of overflowing, the one quotient that traps
// (INT_MIN / -1) wraps too, and a double truncated toward zero stays
// defined for values no int can hold. Effects that take host values use these, so no host
// value can make a result undefined.
#ifndef FX_EFFECTS_WRAP32_H
#define FX_EFFECTS_WRAP32_H

static inline int add32(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
static inline int sub32(int a, int b) { return (int)((unsigned)a - (unsigned)b); }
static inline int mul32(int a, int b) { return (int)((unsigned)a * (unsigned)b); }

// b must not be 0.
static inline int div32(int a, int b) {
    if (b == -1) return (int)(0u - (unsigned)a);
    return a / b;
}

static inline int truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return (int)v;
}

#endif
