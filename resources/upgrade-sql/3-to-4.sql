CREATE TABLE field_displayid_data (entity_id INT DEFAULT NULL, display_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL);
CREATE INDEX FK_display_id ON field_displayid_data (entity_id);
CREATE INDEX IDX_displayid_entity ON field_displayid_data (entity_id, display_id);
INSERT INTO field_displayid_data (entity_id, display_id) SELECT entity_id, entity_id FROM entity_data WHERE entity_type IN (SELECT id FROM types_entity WHERE entity_type IN ('task', 'project')) ORDER BY entity_id;
