// A module without Create, like a plug-in that does its work in static
// initialisers: the host loads it and says so.
namespace {
struct Registration
{
    Registration() { ++count; }
    int count = 0;
};
Registration registration;
} // namespace
