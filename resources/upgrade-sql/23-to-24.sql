INSERT INTO types_entity (id, entity_type) VALUES (12, 'template');
INSERT INTO field_access_rights_options (id, field_value) VALUES (8, 'write_template');
