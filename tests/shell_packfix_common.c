/* Refused: a tentative definition compiled as a common symbol. */
int sharedCounter;

const void* GetOperatorInfo(void) {
    ++sharedCounter;
    return &sharedCounter;
}
