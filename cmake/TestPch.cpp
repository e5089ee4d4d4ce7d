// The program that carries the test programs' precompiled GoogleTest headers.
int main()
{
    return 0;
}
