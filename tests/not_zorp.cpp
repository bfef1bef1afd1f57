// Stands in for zorp where a test makes sure that the command-line runner's
// failures reach CTest: it prints nothing, writes nothing and exits 0, which
// fails every case.
int main()
{
    return 0;
}
