/*
 * Tests which alternative a publish kind holds: the first check accepts either video alternative,
 * the second either preview alternative, and the rest give false.
 */
#include <kesmo/export/records.hpp>

namespace kesmo::html_export {

bool is_video_kind(const PublishKind& kind) {
    return std::holds_alternative<publish_kind::Video>(kind) ||
           std::holds_alternative<publish_kind::VideoScene>(kind);
}

bool is_preview_kind(const PublishKind& kind) {
    return std::holds_alternative<publish_kind::Preview>(kind) ||
           std::holds_alternative<publish_kind::SymbolPreview>(kind);
}

} // namespace kesmo::html_export
