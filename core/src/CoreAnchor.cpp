// Keeps the library non-empty while its folder fills.
namespace Tarnel { namespace Core { int coreAnchor = 0; } }
