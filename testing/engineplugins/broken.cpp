// A module that cannot be loaded: it needs a function nothing defines.
void functionThatNothingDefines();

extern "C" __attribute__((visibility("default"))) void Create()
{
    functionThatNothingDefines();
}
