// The folder of photoscene.py, compiled here only.
namespace photoscene {
const char* folder()
{
    return PHOTOSCENE_DIR;
}
} // namespace photoscene
