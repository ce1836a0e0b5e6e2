INSERT INTO field_access_rights_options (id, field_value) VALUES (9, 'login');
